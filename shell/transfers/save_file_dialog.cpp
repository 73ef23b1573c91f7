/*
 * Shows a QML save dialog and suspends the calling coroutine until the user has decided. The
 * dialog is created from inline QML, given its properties, wired to a helper object that merges
 * acceptance, rejection and destruction into one signal, and only then opened. After the wait the
 * dialog may already be gone, so the guarded pointer is checked before its selection is read.
 */
#include "transfers/save_file_dialog.h"

#include "core/logging.h"

#include <QCoroSignal>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

namespace zephrin {

namespace {

// Turns the QML dialog's two outcomes into one signal a coroutine can await.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    // Stays false on rejection and on destruction, so both count as a dismissal.
    bool accepted = false;

signals:
    void closed();

public slots:
    void accept() {
        accepted = true;
        emit closed();
    }
    void reject() { emit closed(); }
};

// Falls back to the home directory when the download folder does not exist.
QDir suggestedFolder() {
    const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    return downloads.exists() ? downloads : QDir::home();
}

} // namespace

QCoro::Task<SaveChoice> chooseSaveLocationWithDialog(QQmlEngine* engine, QWindow* parent,
                                                     QString suggestedName) {
    if (!engine || !parent)
        co_return SaveChoice::failed();
    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.SaveFile }",
                      QUrl(QStringLiteral("qrc:/zephrin/transfers/SaveFileDialog.qml")));
    // Parented to the window so that it goes with it; the pointer notices.
    QPointer<QObject> dialog = component.create();
    if (!dialog) {
        qCWarning(lcShell) << "the save dialog could not be created:" << component.errorString();
        co_return SaveChoice::failed();
    }
    dialog->setParent(parent);
    dialog->setObjectName(QLatin1String(saveFileDialogObjectName));
    const QDir folder = suggestedFolder();
    dialog->setProperty("parentWindow", QVariant::fromValue(parent));
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.absolutePath()));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(folder.filePath(suggestedName)));

    // Lives in the coroutine frame across the wait. Its connections end with it, so the deferred
    // deletion of the dialog later on signals nobody.
    DialogOutcome outcome;
    // String-based connections, because the dialog's C++ type is not known here, only its signal
    // names.
    QObject::connect(dialog, SIGNAL(accepted()), &outcome, SLOT(accept()));
    QObject::connect(dialog, SIGNAL(rejected()), &outcome, SLOT(reject()));
    // Without this, a window that closes and takes the dialog with it would leave the coroutine
    // suspended for good.
    QObject::connect(dialog, &QObject::destroyed, &outcome, &DialogOutcome::reject);
    QMetaObject::invokeMethod(dialog, "open");
    // Without its implementation (a QML module missing) the dialog stays hidden and would never
    // close.
    if (!dialog->property("visible").toBool()) {
        qCWarning(lcShell) << "the save dialog did not open";
        delete dialog;
        co_return SaveChoice::failed();
    }
    co_await qCoro(&outcome, &DialogOutcome::closed);

    if (!dialog)
        co_return SaveChoice::dismissed();
    const QUrl selected = dialog->property("selectedFile").toUrl();
    // Deferred deletion keeps the dialog among the window's children for a while; clearing the
    // name at once stops a lookup by name from finding a closed dialog.
    dialog->setObjectName(QString());
    dialog->deleteLater();
    if (!outcome.accepted)
        co_return SaveChoice::dismissed();
    if (!selected.isLocalFile()) {
        qCWarning(lcShell) << "the save dialog chose no local file";
        co_return SaveChoice::failed();
    }
    co_return SaveChoice::chosen(selected.toLocalFile());
}

} // namespace zephrin

#include "save_file_dialog.moc"
