/*
 * Turns JSON arguments into attachment downloads and presigned-post uploads, and their outcomes
 * back into JSON values or error text. Each command checks its arguments first and returns before
 * a transfer object is built when one is bad. A transfer with a `transferId` gets one throttle,
 * shared by the transfer's callback and the command. After a successful await the command flushes
 * it, so a held count goes out before the result; a failed transfer returns its error without a
 * flush.
 */
#include "transfers/transfer_commands.h"

#include "command_arguments.h"
#include "transfers/attachment_download.h"
#include "transfers/presigned_post_upload.h"
#include "transfers/transfer_progress.h"

#include <QJsonValue>
#include <memory>
#include <optional>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Every value must be a string; QJsonObject gives the fields sorted by name, which the storage
// does not care about.
std::optional<QList<std::pair<QString, QString>>> fieldsArgument(const QJsonObject& arguments) {
    // A missing key reads as undefined, so absent and mistyped `fields` both fail the check below;
    // an empty object passes and gives an empty list.
    const QJsonValue value = arguments.value("fields"_L1);
    if (!value.isObject())
        return std::nullopt;
    QList<std::pair<QString, QString>> fields;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One bad value rejects the whole set: {"a": "x", "b": 1} gives no list, not a list of
        // one.
        if (!it.value().isString())
            return std::nullopt;
        fields.append({it.key(), it.value().toString()});
    }
    return fields;
}

// Progress events for a transfer with an id; nothing without one. Shared so that the callback
// handed to the transfer and the final flush see the same throttle.
std::shared_ptr<ThrottledProgress> progressFor(const QJsonObject& arguments,
                                               const TransferCommands::EventSink& events) {
    const std::optional<QString> transferId = stringArgument(arguments, u"transferId"_s);
    if (!transferId || !events)
        return nullptr;
    auto sink = [events, id = *transferId](qint64 done, qint64 total) {
        QJsonObject payload;
        payload.insert(u"transferId"_s, id);
        payload.insert(u"done"_s, done);
        payload.insert(u"total"_s, total);
        events(TransferCommands::progressEvent, payload);
    };
    return std::make_shared<ThrottledProgress>(std::move(sink), TransferCommands::progressInterval);
}

Result<PresignedPost, QString> presignedPostArgument(const QJsonObject& arguments) {
    PresignedPost post;
    // Each key is paired with the member it fills. The first one missing, in this order, names the
    // error, and `fields` is looked at only after all three.
    for (const auto& [key, target] :
         {std::pair{u"url"_s, &post.url}, std::pair{u"fileName"_s, &post.fileName},
          std::pair{u"filePath"_s, &post.filePath}}) {
        const std::optional<QString> value = stringArgument(arguments, key);
        if (!value)
            return TransferCommands::invalidArgumentError(key);
        *target = *value;
    }
    auto fields = fieldsArgument(arguments);
    if (!fields)
        return TransferCommands::invalidArgumentError(u"fields"_s);
    post.fields = std::move(*fields);
    return post;
}

// No throttle gives an empty function. Otherwise the lambda holds a share of the throttle, which
// then lives until both the transfer and the command let go.
TransferProgressCallback callbackOf(const std::shared_ptr<ThrottledProgress>& progress) {
    if (!progress)
        return {};
    return [progress](qint64 done, qint64 total) { progress->report(done, total); };
}

} // namespace

// The namespace must be spelled out: the plain name would find this member again and recurse
// without end.
QString TransferCommands::invalidArgumentError(const QString& key) {
    return zephrin::invalidArgumentError(key);
}

// Both commands copy what they use into their own frame: a transfer may still run when the
// commands object goes (the application quitting).
QCoro::Task<ShellResult> TransferCommands::downloadAttachmentToPath(QJsonObject arguments) const {
    const std::optional<QString> url = stringArgument(arguments, u"url"_s);
    if (!url)
        co_return invalidArgumentError(u"url"_s);
    const std::optional<QString> fileName = stringArgument(arguments, u"fileName"_s);
    if (!fileName)
        co_return invalidArgumentError(u"fileName"_s);

    // A local of the coroutine stays in its frame while the download is suspended, so the
    // downloader outlives the await.
    const AttachmentDownloader downloader(m_chooser, m_policy);
    const auto progress = progressFor(arguments, m_events);
    TransferProgressCallback onProgress = callbackOf(progress);
    const DownloadResult result = co_await downloader.download(*url, *fileName, std::move(onProgress));
    if (!result)
        co_return result.error();
    if (progress)
        progress->finish();
    // Success can come without a path; that becomes JSON null, which the caller can tell apart
    // from error text.
    const std::optional<QString>& savedPath = result.value();
    if (!savedPath)
        co_return QJsonValue(QJsonValue::Null);
    co_return QJsonValue(*savedPath);
}

QCoro::Task<ShellResult> TransferCommands::uploadPresignedPost(QJsonObject arguments) const {
    Result<PresignedPost, QString> post = presignedPostArgument(arguments);
    if (!post)
        co_return post.error();

    const PresignedPostUploader uploader(m_policy);
    const auto progress = progressFor(arguments, m_events);
    TransferProgressCallback onProgress = callbackOf(progress);
    // The post is given up here, so nothing below may read it.
    const UploadResult result = co_await uploader.upload(std::move(post).value(), std::move(onProgress));
    if (!result)
        co_return result.error();
    if (progress)
        progress->finish();
    co_return QJsonValue(QJsonValue::Null);
}

} // namespace zephrin
