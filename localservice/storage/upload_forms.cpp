/*
 * Turns an upload request into a form a client can post. One clock reading dates both the session
 * row and the policy, and both carry the same key, type, size and expiry. The session is stored
 * first, then the policy is encoded, signed and put into the form with the two links.
 */
#include "storage/upload_forms.h"

#include "core/clock.h"
#include "storage/object_key.h"
#include "storage/storage_links.h"
#include "storage/storage_signer.h"
#include "storage/upload_policy.h"
#include "storage/upload_session_repository.h"

QJsonObject UploadForm::toJson() const {
    return {{"uploadUrl", uploadUrl}, {"fields", fields}, {"objectKey", objectKey}, {"publicUrl", publicUrl}};
}

UploadForms::UploadForms(UploadSessionRepository& sessions, const StorageSigner& signer,
                         const StorageLinks& links, const Clock& clock)
    : m_sessions(sessions)
    , m_signer(signer)
    , m_links(links)
    , m_clock(clock) {}

Outcome<UploadForm> UploadForms::issue(const UploadRequest& request) {
    const qint64 now = m_clock.nowMs();
    // The lower bound of 1 keeps empty files out. A request with size 0 would give the range 1 to
    // 0, which UploadPolicy::decode refuses.
    const UploadPolicy policy{newAttachmentKey(request.channelId), request.contentType, 1, request.size,
                              now + kLifetimeMs};
    const UploadSession session{policy.key,
                                request.uploaderId,
                                request.channelId,
                                request.fileName,
                                request.contentType,
                                request.size,
                                now,
                                policy.expiresAtMs};
    // Stored before the form is built, so a failed insert leaves no client holding a signed form
    // without a session.
    if (!m_sessions.insert(session))
        return errors::internal();
    // The signature covers this base64 text, the same bytes sent in the policy field, so a check
    // needs no re-encoding.
    const QByteArray encoded = policy.encode();
    return UploadForm{m_links.uploadUrl(),
                      {{"key", policy.key},
                       {"Content-Type", policy.contentType},
                       {"policy", QString::fromLatin1(encoded)},
                       {"signature", QString::fromLatin1(m_signer.sign(encoded))}},
                      policy.key,
                      m_links.objectUrl(policy.key)};
}
