/*
 * Uploads a file in two steps: the service grants a storage form for the file's name, type and
 * size, then the native host posts the file from its local path. The file's contents do not pass
 * through this code. A refusal by the service is returned unchanged, while later failures become a
 * Storage error with one fixed message and the cause in "detail".
 */
#include "net/upload_session.h"

#include "core/logging.h"
#include "core/shell.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {
// Whatever the host reports, the user sees one text for a storage that would not take the file.
const QString storageUnreachable = u"Dosya depolama servisine güvenli bağlantı kurulamadı."_s;

ApiError storageError(const QString& detail) {
    ApiError error;
    error.kind = ApiError::Kind::Storage;
    error.body.insert("message"_L1, storageUnreachable);
    error.body.insert("detail"_L1, detail);
    return error;
}
} // namespace

std::optional<UploadGrant> UploadGrant::fromJson(const QJsonObject& json) {
    UploadGrant grant{json.value("uploadUrl"_L1).toString(), json.value("fields"_L1).toObject(),
                      json.value("objectKey"_L1).toString(), json.value("publicUrl"_L1).toString()};
    // Only the URL and the object key are required; empty fields or an empty public URL are
    // accepted.
    if (grant.uploadUrl.isEmpty() || grant.objectKey.isEmpty())
        return std::nullopt;
    return grant;
}

QCoro::Task<ApiOutcome<UploadGrant>> UploadSession::upload(QString sessionPath, LocalFile file,
                                                           QString contentType, QString transferId) {
    QJsonObject request;
    request.insert("fileName"_L1, file.name);
    request.insert("contentType"_L1, contentType);
    request.insert("size"_L1, double(file.size));
    ApiResult answer = co_await m_api.post(sessionPath, request);
    if (!answer)
        co_return answer.error();
    const std::optional<UploadGrant> grant = UploadGrant::fromJson(answer.value().toObject());
    if (!grant)
        co_return storageError(u"the upload session had no form"_s);

    QJsonObject form;
    form.insert("url"_L1, grant->uploadUrl);
    form.insert("fields"_L1, grant->fields);
    form.insert("fileName"_L1, file.name);
    form.insert("filePath"_L1, file.path);
    if (!transferId.isEmpty())
        form.insert("transferId"_L1, transferId);
    // Tested after the grant, so a refusal by the service is reported even where there is no host.
    if (!m_shell)
        co_return storageError(u"no native host"_s);
    const ShellResult posted = co_await m_shell->invoke(u"upload_presigned_post"_s, form);
    if (!posted) {
        qCInfo(lcNet) << "storage refused an upload:" << posted.error();
        co_return storageError(posted.error());
    }
    // The grant is returned only after the host reports success, so a caller never receives the
    // object key of a failed upload.
    co_return *grant;
}

} // namespace zephrin
