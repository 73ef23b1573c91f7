#pragma once

#include "core/shell.h"
#include "transfers/transfer_commands.h"

#include <QStringList>

namespace zephrin::testing {

// A host with the real transfer commands and a save dialog the test answers: `savePath` is
// chosen, or the dialog is dismissed while it is empty. Suggested names are kept for checks.
class TransferShell : public Shell {
public:
    QString savePath;
    QStringList suggestedNames;

    TransferShell()
        : m_transfers(
              [this](QString suggestedName) -> QCoro::Task<SaveChoice> {
                  suggestedNames.append(suggestedName);
                  co_return savePath.isEmpty() ? SaveChoice::dismissed() : SaveChoice::chosen(savePath);
              },
              [this](const QString& name, const QJsonValue& payload) { emit event(name, payload); }) {}

    bool isDesktopShell() const override { return true; }
    QCoro::Task<ShellResult> invoke(QString command, QJsonObject arguments) override {
        if (command == QLatin1String("download_attachment_to_path"))
            co_return co_await m_transfers.downloadAttachmentToPath(std::move(arguments));
        if (command == QLatin1String("upload_presigned_post"))
            co_return co_await m_transfers.uploadPresignedPost(std::move(arguments));
        co_return QStringLiteral("not in this test: ") + command;
    }
    ShellResult invokePlatform(const QString&, const QString&, const QJsonObject&) override {
        return QStringLiteral("not in this test");
    }

private:
    TransferCommands m_transfers;
};

} // namespace zephrin::testing
