/*
 * Each test starts chooseSaveLocationWithDialog() and keeps its unfinished task while it finds the
 * dialog under the window and closes it, or destroys the window. Only then is the task waited for
 * and its SaveChoice checked. The home directory set in initTestCase() decides the folder behind
 * the expected paths.
 */
#include "transfers/save_file_dialog.h"

#include <QCoroTask>
#include <QDir>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace zephrin;
using namespace Qt::StringLiterals;

// The real save dialog over a window: what it suggests, and what each way of closing it returns.
class TestSaveFileDialog : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;
    QTemporaryDir m_dir;

    // The dialog may appear only after the event loop has run, so the search repeats for up to ten
    // seconds. Null means it never came.
    static QObject* openDialog(QQuickWindow& window) {
        QObject* dialog = nullptr;
        const bool found = QTest::qWaitFor(
            [&] { return (dialog = window.findChild<QObject*>(saveFileDialogObjectName)); }, 10000);
        return found ? dialog : nullptr;
    }

private slots:
    // A home of its own, with a Downloads folder: where the dialog starts.
    void initTestCase() {
        qputenv("HOME", m_dir.path().toUtf8());
        // An empty configuration folder keeps the user's own directory settings from moving
        // Downloads elsewhere.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s).toUtf8());
        QVERIFY(QDir(m_dir.path()).mkpath(u"Downloads"_s));
    }

    void suggestsTheNameAndReturnsWhatTheUserDid_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("saved") << true;
        QTest::newRow("dismissed") << false;
    }
    void suggestsTheNameAndReturnsWhatTheUserDid() {
        QFETCH(bool, accept);
        QQuickWindow window;
        window.resize(800, 600);
        window.show();
        // Waiting for the task here would block, since nothing has closed the dialog yet. The
        // space and the emoji check that the name survives the conversion to a file URL and back.
        auto choice = chooseSaveLocationWithDialog(&m_engine, &window, u"rapor 📎.pdf"_s);
        QObject* dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(), u"rapor 📎.pdf"_s);
        QCOMPARE(dialog->property("parentWindow").value<QWindow*>(), &window);

        QVERIFY(dialog->property("visible").toBool());
        // Called by name because the dialog is known here only as a QObject.
        QVERIFY(QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject"));
        const SaveChoice result = QCoro::waitFor(std::move(choice));
        QCOMPARE(result.kind, accept ? SaveChoice::Kind::Chosen : SaveChoice::Kind::Dismissed);
        QCOMPARE(result.path, accept ? m_dir.filePath(u"Downloads/rapor 📎.pdf"_s) : QString());
        // The dialog must also be gone from the window afterwards, not merely hidden; it may be
        // deleted a little later than the task finishes.
        QTRY_VERIFY(!window.findChild<QObject*>(saveFileDialogObjectName));
    }

    void aWindowThatGoesDismissesTheDialog() {
        auto window = std::make_unique<QQuickWindow>();
        window->show();
        auto choice = chooseSaveLocationWithDialog(&m_engine, window.get(), u"a.txt"_s);
        QVERIFY(openDialog(*window));
        // Destroying the window with the choice still pending must finish the task, or the wait
        // below would not return.
        window.reset();
        QCOMPARE(QCoro::waitFor(std::move(choice)).kind, SaveChoice::Kind::Dismissed);
    }

    // With no window the result is Failed, which callers can tell apart from a user who dismissed
    // the dialog.
    void withoutAWindowTheDialogCannotRun() {
        QCOMPARE(QCoro::waitFor(chooseSaveLocationWithDialog(&m_engine, nullptr, u"a.txt"_s)).kind,
                 SaveChoice::Kind::Failed);
    }
};

QTEST_MAIN(TestSaveFileDialog)
#include "tst_save_file_dialog.moc"
