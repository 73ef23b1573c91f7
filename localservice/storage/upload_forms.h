#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QString>

class Clock;
class StorageLinks;
class StorageSigner;
class UploadSessionRepository;

// What a client needs to post one file to storage.
struct UploadForm {
    QString uploadUrl;
    QJsonObject fields; // key, Content-Type, policy, signature
    QString objectKey;
    QString publicUrl;

    QJsonObject toJson() const;
};

// What is to be uploaded; the caller has checked the name, type and size against its own rules.
struct UploadRequest {
    QString uploaderId;
    QString channelId;
    QString fileName;
    QString contentType;
    qint64 size = 0;
};

// Issues presigned POST forms: records the session under a fresh key and signs a policy that
// allows exactly that key and type, 1 to `size` bytes, for ten minutes.
class UploadForms {
public:
    static constexpr qint64 kLifetimeMs = 10 * 60 * 1000;

    UploadForms(UploadSessionRepository& sessions, const StorageSigner& signer, const StorageLinks& links,
                const Clock& clock);

    Outcome<UploadForm> issue(const UploadRequest& request);

private:
    UploadSessionRepository& m_sessions;
    const StorageSigner& m_signer;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
