#pragma once

#include "core/local_file.h"
#include "net/api_client.h"

#include <QJsonObject>

namespace zephrin {

class Shell;

// The storage form a session grants for one object.
struct UploadGrant {
    QString uploadUrl;
    QJsonObject fields;
    QString objectKey;
    QString publicUrl;

    static std::optional<UploadGrant> fromJson(const QJsonObject& json);
};

// The upload-session exchange shared by attachments, icons, backgrounds, emojis and avatars: ask
// the service for a storage form, then let the native host post the file with it.
class UploadSession {
public:
    // No shell: every upload fails as a storage that cannot be reached.
    UploadSession(ApiClient& api, Shell* shell)
        : m_api(api)
        , m_shell(shell) {}

    // `sessionPath` is the feature's endpoint ("/channels/1/messages/attachments/upload-session").
    // A refusal of the storage carries its text as the error's message; callers show their own
    // fallback. `transferId` names the host's progress events.
    QCoro::Task<ApiOutcome<UploadGrant>> upload(QString sessionPath, LocalFile file, QString contentType,
                                                QString transferId = {});

private:
    ApiClient& m_api;
    Shell* m_shell;
};

} // namespace zephrin
