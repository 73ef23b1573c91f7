/*
 * Checks how web links are described, held until the user decides, and opened through a shell that
 * answers only on demand. requestExternalLink() sets the waiting link, openPendingLink() hands it
 * to the shell, and the tests read the result from opening(), hasPending() and the openFailed
 * signal. HeldShell suspends an invocation until release(), so a test can look at the state
 * between asking and answering. The answer has to be set before release(), and what follows from
 * it is then polled for rather than read at once.
 */
#include "core/shell.h"
#include "links/external_links.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

// A host whose commands answer when the test says so, with the answer it chose.
class HeldShell : public Shell {
    Q_OBJECT

public:
    // Filled before the coroutine suspends, so a test can check the command and its arguments
    // while the call is still open.
    QList<std::pair<QString, QJsonObject>> invoked;
    // Read only when the coroutine resumes, so it can be changed up to release(). A JSON value
    // counts as success; a plain string is the text of a failure.
    ShellResult answer = QJsonValue(QJsonValue::Null);

    bool isDesktopShell() const override { return true; }
    // The arguments are taken by value, so they live in the coroutine's frame and outlast the
    // caller's temporaries across the suspension.
    QCoro::Task<ShellResult> invoke(QString command, QJsonObject arguments) override {
        invoked.append({command, arguments});
        // A release() emitted before a call gets here is not remembered. One emitted later wakes
        // all calls waiting at that moment.
        co_await qCoro(this, &HeldShell::released);
        co_return answer;
    }
    ShellResult invokePlatform(const QString&, const QString&, const QJsonObject&) override {
        return u"no"_s;
    }
    void release() { emit released(); }

signals:
    void released();
};

} // namespace

class TestExternalLinks : public QObject {
    Q_OBJECT

private slots:
    void describesOnlyWebLinks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("https with www") << "https://WWW.Example.com/a?b=1"
                                        << "" << true << "example.com"
                                        << "";
        QTest::newRow("http, title trimmed") << "http://a.example"
                                             << "  Docs  " << true << "a.example"
                                             << "Docs";
        QTest::newRow("www inside is kept") << "https://docs.www.example"
                                            << "" << true << "docs.www.example"
                                            << "";
        QTest::newRow("mail") << "mailto:someone@example.com"
                              << "" << false << ""
                              << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "" << false << ""
                              << "";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "" << false << ""
                                << "";
        QTest::newRow("relative") << "/channels/1"
                                  << "" << false << ""
                                  << "";
        // The scheme alone is not enough: a link without a host gives the user nothing to judge.
        QTest::newRow("no host") << "https://"
                                 << "" << false << ""
                                 << "";
        QTest::newRow("empty") << ""
                               << "" << false << ""
                               << "";
    }
    void describesOnlyWebLinks() {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        QFETCH(QString, shownTitle);
        const std::optional<PendingLink> link = describeExternalLink(url, title);
        // QCOMPARE leaves the function on a mismatch, so the fields below are compared only when
        // acceptance itself came out as expected.
        QCOMPARE(link.has_value(), accepted);
        if (link) {
            QCOMPARE(link->url, url);
            QCOMPARE(link->host, host);
            QCOMPARE(link->title, shownTitle);
        }
    }

    void anotherSchemeNeverReplacesTheWaitingLink() {
        // No shell is needed, since nothing here is opened.
        ExternalLinks links(nullptr);
        links.requestExternalLink(u"https://a.example/one"_s);
        links.requestExternalLink(u"javascript:alert(1)"_s);
        QCOMPARE(links.url(), u"https://a.example/one"_s);
        links.requestExternalLink(u"https://b.example/two"_s, u"Two"_s);
        QCOMPARE(links.url(), u"https://b.example/two"_s);
        QCOMPARE(links.title(), u"Two"_s);
    }

    void confirmingOpensThroughTheShellThenStopsWaiting() {
        HeldShell shell;
        ExternalLinks links(&shell);
        links.requestExternalLink(u"https://a.example/x"_s);
        links.openPendingLink();
        // Still true because HeldShell has not answered yet.
        QVERIFY(links.opening());
        QCOMPARE(shell.invoked.size(), 1);
        QCOMPARE(shell.invoked.first().first, u"open_external_url"_s);
        QCOMPARE(shell.invoked.first().second.value("url").toString(), u"https://a.example/x"_s);
        // While it opens, neither cancelling nor another open does anything.
        links.clearPendingLink();
        links.openPendingLink();
        QVERIFY(links.hasPending());
        QCOMPARE(shell.invoked.size(), 1);
        shell.release();
        // The answer arrives through a coroutine, so the state is polled instead of read straight
        // after release().
        QTRY_VERIFY(!links.opening());
        QVERIFY(!links.hasPending());
    }

    void aFailureKeepsTheLinkWaitingAndSaysSo() {
        HeldShell shell;
        shell.answer = u"Varsayılan tarayıcı başlatılamadı."_s;
        ExternalLinks links(&shell);
        QSignalSpy failed(&links, &ExternalLinks::openFailed);
        links.requestExternalLink(u"https://a.example/x"_s);
        links.openPendingLink();
        shell.release();
        QTRY_COMPARE(failed.size(), 1);
        // The link stays, so the user can try again without requesting it anew.
        QVERIFY(links.hasPending());
        QVERIFY(!links.opening());
    }

    void aSignOutDropsTheAnswerOfAnOpening() {
        HeldShell shell;
        shell.answer = u"late failure"_s;
        ExternalLinks links(&shell);
        QSignalSpy failed(&links, &ExternalLinks::openFailed);
        links.requestExternalLink(u"https://a.example/x"_s);
        links.openPendingLink();
        // The shell call is still suspended here; its answer comes after the state it belonged to
        // is gone.
        links.reset();
        QVERIFY(!links.hasPending());
        QVERIFY(!links.opening());
        shell.release();
        // A dropped answer leaves no sign to wait for, so the event loop runs for 10 ms to let a
        // wrong openFailed show up before the count.
        QTest::qWait(10);
        QCOMPARE(failed.size(), 0);
        QVERIFY(!links.opening());
    }

    void withoutAShellOpeningFails() {
        ExternalLinks links(nullptr);
        QSignalSpy failed(&links, &ExternalLinks::openFailed);
        links.requestExternalLink(u"https://a.example/x"_s);
        links.openPendingLink();
        // Compared without polling: with no shell the failure has to be reported before
        // openPendingLink() returns.
        QCOMPARE(failed.size(), 1);
        QVERIFY(links.hasPending());
    }
};

QTEST_GUILESS_MAIN(TestExternalLinks)
#include "tst_external_links.moc"
