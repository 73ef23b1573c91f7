/*
 * Turns message operations on channels and conversations into requests through the shared
 * ApiClient and parses the replies. The public history and context calls build the path of their
 * scope and hand it to one of two private coroutines, which add the query; the other calls build
 * their path and body themselves. A coroutine here waits for the ApiResult, passes a failure on as
 * the error of its ApiOutcome, and otherwise reads the reply as a JSON object. Nothing is kept
 * between calls, so several may be under way at once.
 */
#include "messaging/message_api.h"

#include "net/api_path.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace zephrin {

using namespace Qt::StringLiterals;

// scopePath must already have its id encoded, as it is put into the URL unchanged. With scopePath
// "/channels/c1" and no cursor, the request goes to "/channels/c1/messages?limit=50".
QCoro::Task<ApiOutcome<MessagePage>> MessageApi::history(QString scopePath, QString before) {
    QUrlQuery query;
    query.addQueryItem(u"limit"_s, QString::number(kPageSize));
    // The cursor is percent-encoded by hand because QUrlQuery leaves a plus sign as it is, and
    // servers commonly read that as a space: "a+b" is sent as "a%2Bb". A null and an empty cursor
    // both leave the parameter out.
    if (!before.isEmpty())
        query.addQueryItem(u"before"_s, QString::fromUtf8(QUrl::toPercentEncoding(before)));
    ApiResult result = co_await m_api.get(scopePath + u"/messages?"_s + query.toString(QUrl::FullyEncoded));
    if (!result)
        co_return result.error();
    co_return MessagePage::fromJson(result.value().toObject());
}

// Here before and after are numbers of messages on either side of messageId, 25 each, unlike the
// cursor of the same name in history.
QCoro::Task<ApiOutcome<MessageContext>> MessageApi::context(QString scopePath, QString messageId) {
    QUrlQuery query;
    query.addQueryItem(u"before"_s, QString::number(kContextSide));
    query.addQueryItem(u"after"_s, QString::number(kContextSide));
    ApiResult result = co_await m_api.get(scopePath + u"/messages/"_s + pathSegment(messageId) +
                                          u"/context?"_s + query.toString(QUrl::FullyEncoded));
    if (!result)
        co_return result.error();
    co_return MessageContext::fromJson(result.value().toObject());
}

// Not a coroutine itself: it encodes the id, builds the path and returns the task of history,
// which holds its own copies of the strings while it waits.
QCoro::Task<ApiOutcome<MessagePage>> MessageApi::channelHistory(QString channelId, QString before) {
    return history(u"/channels/"_s + pathSegment(channelId), std::move(before));
}

QCoro::Task<ApiOutcome<MessageContext>> MessageApi::channelContext(QString channelId, QString messageId) {
    return context(u"/channels/"_s + pathSegment(channelId), std::move(messageId));
}

QCoro::Task<ApiOutcome<MessagePage>> MessageApi::conversationHistory(QString conversationId, QString before) {
    return history(u"/conversations/"_s + pathSegment(conversationId), std::move(before));
}

QCoro::Task<ApiOutcome<MessageContext>> MessageApi::conversationContext(QString conversationId,
                                                                        QString messageId) {
    return context(u"/conversations/"_s + pathSegment(conversationId), std::move(messageId));
}

QCoro::Task<ApiOutcome<Message>> MessageApi::sendChannelMessage(QString channelId, QString content,
                                                                QString replyToMessageId,
                                                                QList<AttachmentReference> attachments) {
    QJsonObject body;
    body.insert("content"_L1, content);
    // The key is present even without a reply, with an explicit JSON null in place of an empty
    // string.
    body.insert("replyToMessageId"_L1,
                replyToMessageId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(replyToMessageId));
    QJsonArray references;
    // Only the object key and the file name travel with the message; with no attachments the array
    // is sent empty.
    for (const AttachmentReference& attachment : attachments) {
        QJsonObject reference;
        reference.insert("objectKey"_L1, attachment.objectKey);
        reference.insert("fileName"_L1, attachment.fileName);
        references.append(reference);
    }
    body.insert("attachments"_L1, references);
    ApiResult result = co_await m_api.post(u"/channels/"_s + pathSegment(channelId) + u"/messages"_s, body);
    if (!result)
        co_return result.error();
    co_return Message::fromJson(result.value().toObject());
}

QCoro::Task<ApiOutcome<Message>> MessageApi::editChannelMessage(QString channelId, QString messageId,
                                                                QString content) {
    QJsonObject body;
    body.insert("content"_L1, content);
    ApiResult result = co_await m_api.patch(u"/channels/"_s + pathSegment(channelId) + u"/messages/"_s +
                                            pathSegment(messageId), body);
    if (!result)
        co_return result.error();
    co_return Message::fromJson(result.value().toObject());
}

// The reply is handed back as raw JSON. A reply that is not an object becomes an empty one, not an
// error.
QCoro::Task<ApiOutcome<QJsonObject>> MessageApi::runCommand(QString channelId, QString commandId,
                                                            QString rawInput) {
    QJsonObject body;
    body.insert("commandId"_L1, commandId);
    body.insert("rawInput"_L1, rawInput);
    ApiResult result =
        co_await m_api.post(u"/channels/"_s + pathSegment(channelId) + u"/interactions/commands"_s, body);
    if (!result)
        co_return result.error();
    co_return result.value().toObject();
}

// Builds the path only and sends nothing; being static, it needs no MessageApi instance.
QString MessageApi::attachmentSessionPath(const QString& channelId) {
    return u"/channels/"_s + pathSegment(channelId) + u"/messages/attachments/upload-session"_s;
}

QCoro::Task<ApiOutcome<QUrl>> MessageApi::attachmentAccessUrl(QString channelId, QString messageId,
                                                              QString attachmentId) {
    ApiResult result = co_await m_api.get(u"/channels/"_s + pathSegment(channelId) + u"/messages/"_s +
                                          pathSegment(messageId) + u"/attachments/"_s +
                                          pathSegment(attachmentId) + u"/access-url"_s);
    if (!result)
        co_return result.error();
    const QUrl url(result.value().toObject().value("url"_L1).toString());
    // A missing url field gives an empty QUrl, which is invalid, and one without a scheme, such as
    // "/files/a", is relative. Neither can be opened on its own, so both count as failures.
    if (!url.isValid() || url.isRelative()) {
        ApiError error;
        error.kind = ApiError::Kind::Http;
        // The request itself went through, so the error carries status 200; callers can tell this
        // unusable reply from a refused request by it.
        error.status = 200;
        co_return error;
    }
    co_return url;
}

QCoro::Task<ApiOutcome<QJsonObject>> MessageApi::markChannelRead(QString channelId,
                                                                 QString lastReadMessageId) {
    QJsonObject body;
    body.insert("lastReadMessageId"_L1, lastReadMessageId);
    ApiResult result = co_await m_api.put(u"/channels/"_s + pathSegment(channelId) + u"/read-state"_s, body);
    if (!result)
        co_return result.error();
    co_return result.value().toObject();
}

} // namespace zephrin
