#pragma once

#include "core/shell.h"
#include "transfers/save_location.h"
#include "transfers/transfer_client.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>

namespace zephrin {

// The shell commands `download_attachment_to_path` and `upload_presigned_post`: JSON arguments
// in, the command's result or error text out, and "zephrin://transfer-progress" events
// {transferId, done, total} for transfers that carry a `transferId`. Needs no window: the save
// dialog comes in as a chooser, so a test shell can run the real transfers with a fake one.
class TransferCommands {
public:
    using EventSink = std::function<void(const QString& name, const QJsonValue& payload)>;

    static inline const QString progressEvent = QStringLiteral("zephrin://transfer-progress");
    static constexpr std::chrono::milliseconds progressInterval{100};

    TransferCommands(SaveLocationChooser chooser, EventSink events,
                     TransferClientPolicy policy = TransferClientPolicy::fromBuild())
        : m_chooser(std::move(chooser))
        , m_events(std::move(events))
        , m_policy(policy) {}

    // `url`, `fileName`, optional `transferId` → the saved path, or null when dismissed.
    QCoro::Task<ShellResult> downloadAttachmentToPath(QJsonObject arguments) const;
    // `url`, `fields` (strings), `fileName`, `filePath` (absolute), optional `transferId` → null.
    QCoro::Task<ShellResult> uploadPresignedPost(QJsonObject arguments) const;

    // The text for an argument that is missing or of the wrong type.
    static QString invalidArgumentError(const QString& key);

private:
    SaveLocationChooser m_chooser;
    EventSink m_events;
    TransferClientPolicy m_policy;
};

} // namespace zephrin
