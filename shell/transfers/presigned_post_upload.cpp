/*
 * Uploads one local file as a form POST and turns the outcome into an empty success or a message
 * for the user. The link, the content type and the file are checked before a client is built, so a
 * bad input costs no request. Form, reply and client then have to stay alive until the awaited
 * reply finishes, after which the HTTP status decides the result.
 */
#include "transfers/presigned_post_upload.h"

#include "core/logging.h"
#include "transfers/media_type.h"
#include "transfers/multipart_form.h"
#include "transfers/network_reply.h"
#include "web_url.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>

namespace zephrin {

using namespace Qt::StringLiterals;

QCoro::Task<UploadResult> PresignedPostUploader::upload(PresignedPost post,
                                                        TransferProgressCallback progress) const {
    const WebUrl target = parseWebUrl(post.url);
    if (target.problem == WebUrlProblem::Invalid)
        co_return u"Geçersiz yükleme bağlantısı."_s;
    if (target.problem == WebUrlProblem::NotHttp)
        co_return u"Yalnızca http veya https yükleme bağlantıları desteklenir."_s;

    // The value comes from the caller's fields and becomes a raw header of the file part, so it is
    // validated before the form is built. No such field is fine: the part then has no type header.
    const std::optional<QString> contentType = fileContentTypeFromFields(post.fields);
    if (contentType && !isValidMediaType(*contentType))
        co_return u"Dosya türü yükleme isteğine eklenemedi."_s;

    const QString unreadable = u"Yüklenecek dosya okunamadı."_s;
    if (!QFileInfo(post.filePath).isAbsolute()) {
        qCWarning(lcShell) << "upload source is not an absolute path";
        co_return unreadable;
    }
    auto file = std::make_unique<QFile>(post.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(lcShell) << "upload source unreadable:" << file->errorString();
        co_return unreadable;
    }
    auto form = buildUploadForm(post.fields, post.fileName, contentType, std::move(file));

    auto built = buildLocalAwareHttpClient(target.url, m_policy);
    if (!built)
        co_return built.error();
    // Declared before the reply, so that on leaving the coroutine the reply is scheduled for
    // deletion first and its manager after it.
    const auto client = std::move(built).value();
    const LaterDeleted<QNetworkReply> reply(client->post(QNetworkRequest(target.url), form.get()));
    // The reply now owns the form, and through it the open file; freeing the form any earlier
    // would pull the body away during the upload.
    form.release()->setParent(reply.get()); // read while the request goes out
    if (progress) {
        // Qt reports (0, 0) once the body is out; that is no progress.
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                         [progress](qint64 sent, qint64 total) {
                             if (total > 0)
                                 progress(sent, total);
                         });
    }
    co_await reply.get();

    // Qt also sets an error on the reply for statuses such as 404, so the status is examined
    // first: only its absence means that no HTTP answer came.
    const std::optional<int> status = httpStatus(*reply);
    if (!status) {
        qCInfo(lcShell) << "upload got no answer:" << reply->errorString();
        co_return u"Dosya depolama servisine güvenli bağlantı kurulamadı."_s;
    }
    if (isSuccessStatus(status))
        co_return UploadResult(std::monostate{});
    qCInfo(lcShell) << "upload refused with status" << *status;
    if (*status == 413)
        co_return u"Dosya boyutu izin verilen sınırı aşıyor."_s;
    if (*status == 404)
        co_return u"Dosya depolama alanı hazır değil."_s;
    co_return u"Dosya yüklenemedi (%1)."_s.arg(*status);
}

} // namespace zephrin
