/*
 * Serves the two storage endpoints, upload and download. An upload is parsed into named fields,
 * checked against its signed policy, then against the upload session stored under the policy's
 * key; only then is the file written and the session marked as uploaded. A download needs a valid
 * access link, an uploaded session and a file on disk. The session ties the two together: it
 * supplies the content type, and its uploaded state blocks a second upload and opens the download.
 */
#include "storage/storage_routes.h"

#include "core/clock.h"
#include "core/logging.h"
#include "http/router.h"
#include "storage/content_disposition.h"
#include "storage/multipart_form.h"
#include "storage/object_key.h"
#include "storage/object_store.h"
#include "storage/storage_links.h"
#include "storage/storage_signer.h"
#include "storage/upload_policy.h"
#include "storage/upload_session_repository.h"

#include <QSet>

namespace {
const QByteArray kFileField = "file";
// Any field outside this set is refused, so a new form field has to be added here before clients
// may send it.
const QSet<QByteArray> kFormFields{"key", "Content-Type", "policy", "signature", kFileField};

// `reason` says which check failed; the form itself is never echoed.
HttpResponse refused(const QString& reason) {
    return HttpResponse::error(
        {403, "storage.upload_refused", "The storage refused the upload.", {{"reason", reason}}});
}

HttpResponse tooLarge(qint64 maxBytes) {
    return HttpResponse::error({413,
                                "storage.upload_too_large",
                                "The file is larger than the form allows.",
                                {{"maxBytes", maxBytes}}});
}

HttpResponse objectNotFound() {
    return HttpResponse::error({404, "storage.object_not_found", "No such file.", {}});
}

HttpResponse accessDenied(const QString& reason) {
    return HttpResponse::error(
        {403, "storage.access_denied", "This link does not grant access to the file.", {{"reason", reason}}});
}

QString text(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}
} // namespace

StorageRoutes::StorageRoutes(UploadSessionRepository& sessions, ObjectStore& store,
                             const StorageSigner& signer, const StorageLinks& links, const Clock& clock)
    : m_sessions(sessions)
    , m_store(store)
    , m_signer(signer)
    , m_links(links)
    , m_clock(clock) {}

void StorageRoutes::registerRoutes(Router& router) {
    router.add("POST", StorageLinks::kUploadPath, [this](const HttpRequest& r) { return upload(r); });
    router.add("GET", StorageLinks::kObjectsPath + QStringLiteral("/{key...}"),
               [this](const HttpRequest& r) { return object(r); });
}

HttpResponse StorageRoutes::upload(const HttpRequest& request) {
    const Outcome<QList<MultipartPart>> form =
        parseMultipartFormData(request.header("Content-Type"), request.body);
    if (!form)
        return HttpResponse::error(form.error());
    // Fields may come in any order; each exactly once, and nothing the policy does not cover.
    QHash<QByteArray, const MultipartPart*> fields;
    // The map stores pointers into the list owned by form, which in turn views request.body; both
    // must stay alive and unchanged until the upload ends.
    for (const MultipartPart& part : form.value()) {
        if (!kFormFields.contains(part.name))
            return refused(QStringLiteral("field"));
        if (fields.contains(part.name))
            return HttpResponse::error(formMalformed("a field appears twice", QString::fromUtf8(part.name)));
        fields.insert(part.name, &part);
    }
    const MultipartPart* file = fields.value(kFileField);
    if (!file)
        return HttpResponse::error(formMalformed("it has no file", "file"));
    // The file is checked separately above because its absence is a malformed form (400), while a
    // missing policy field is a refusal (403).
    for (const char* required : {"key", "Content-Type", "policy", "signature"}) {
        if (!fields.contains(required))
            return refused(QStringLiteral("field"));
    }

    const QByteArrayView encodedPolicy = fields.value("policy")->content;
    // Verified over the encoded text exactly as received and before decoding, so nothing in the
    // policy is acted on until its signature holds.
    if (!m_signer.verify(encodedPolicy, fields.value("signature")->content))
        return refused(QStringLiteral("signature"));
    const std::optional<UploadPolicy> policy = UploadPolicy::decode(encodedPolicy);
    if (!policy)
        return refused(QStringLiteral("policy"));
    // A form is still accepted in the exact millisecond it expires.
    if (policy->expiresAtMs < m_clock.nowMs())
        return refused(QStringLiteral("expired"));
    // The form's key has to repeat the signed one. The key rules are applied as well, since a
    // signature says nothing about the key's shape.
    if (text(fields.value("key")->content) != policy->key || !isSafeObjectKey(policy->key))
        return refused(QStringLiteral("key"));
    const QString declaredType = text(fields.value("Content-Type")->content);
    // The file part may omit its own Content-Type, but if it sends one it must match too. The
    // comparison is exact, so "image/png" and "image/PNG" differ.
    if (declaredType != policy->contentType ||
        (!file->contentType.isEmpty() && text(file->contentType) != policy->contentType))
        return refused(QStringLiteral("contentType"));
    // Both limits are inclusive: with maxBytes 100, a file of 100 bytes passes and one of 101 gets
    // 413. A file that is too small is a 403 with reason "size".
    if (file->content.size() > policy->maxBytes)
        return tooLarge(policy->maxBytes);
    if (file->content.size() < policy->minBytes)
        return refused(QStringLiteral("size"));

    // A signed policy alone is not enough: a session must exist under the key with the same
    // content type.
    const std::optional<UploadSession> session = m_sessions.find(policy->key);
    if (!session || session->contentType != policy->contentType)
        return refused(QStringLiteral("key"));
    // Keeps a form that is still valid from replacing a file that has already been stored.
    if (session->uploaded())
        return refused(QStringLiteral("alreadyUploaded"));
    // The path and system error go to the log only; the client gets a general internal error.
    if (const std::optional<QString> failed = m_store.write(policy->key, file->content)) {
        qCWarning(lcStorage).noquote() << failed.value();
        return HttpResponse::error(errors::internal());
    }
    // Marking comes after the write, so a session is not shown as uploaded before its file exists.
    // If marking fails, the file stays on disk, but object() answers "not found" for as long as
    // the session is unmarked.
    if (!m_sessions.markUploaded(policy->key, file->content.size(), m_clock.nowMs()))
        return HttpResponse::error(errors::internal());
    qCDebug(lcStorage).noquote() << "stored" << policy->key << file->content.size() << "bytes";
    return HttpResponse::noContent();
}

HttpResponse StorageRoutes::object(const HttpRequest& request) {
    const QString key = request.pathParam("key");
    // A key that breaks the rules gets the same answer as a missing file.
    if (!isSafeObjectKey(key))
        return objectNotFound();
    // Access is decided before the session or disk is looked at, so a request without a valid link
    // cannot learn whether the file exists.
    const auto access = m_links.checkAccess(key, request.query, m_clock.nowSeconds());
    if (const auto* refusal = std::get_if<StorageLinks::Refusal>(&access)) {
        // Each case returns, so the code below can rely on a Grant. A new Refusal value needs its
        // own case, or std::get further down would throw.
        switch (*refusal) {
        case StorageLinks::Refusal::Unsigned:
            return accessDenied(QStringLiteral("unsigned"));
        case StorageLinks::Refusal::BadSignature:
            return accessDenied(QStringLiteral("signature"));
        case StorageLinks::Refusal::Expired:
            return accessDenied(QStringLiteral("expired"));
        }
    }
    const std::optional<UploadSession> session = m_sessions.find(key);
    const std::optional<QString> path = m_store.existingPath(key);
    // The session and the disk must agree; either one alone counts as no file.
    if (!session || !session->uploaded() || !path)
        return objectNotFound();
    // The content type comes from the session, not from the link or the file's bytes.
    HttpResponse response = HttpResponse::file(*path, session->contentType.toUtf8());
    // The download name is the one signed into the link, so two links to one object may offer
    // different names. nosniff stops browsers from guessing another type.
    response.headers = {
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Disposition", attachmentDisposition(std::get<StorageLinks::Grant>(access).fileName)},
        {"Cache-Control", "private, max-age=300"}};
    return response;
}
