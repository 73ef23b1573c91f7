/*
 * Builds the requests to the notification endpoints and reads their answers. Most methods only
 * assemble a JSON body and hand back the ApiClient's task, so success or failure reaches the
 * caller as an ApiResult. centerSnapshot() instead merges three answers into one value and hides
 * failures, and markArrivedRead() goes through authorizedFetch() and reduces the answer to a bool.
 * The mark-read variants share one endpoint and differ only in the key they send.
 * sendIgnoringFailure() is for callers that do not wait for an answer.
 */
#include "notifications/notification_api.h"

#include "core/logging.h"
#include "net/api_path.h"
#include "net/authorized_fetch.h"
#include "net/endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zephrin {

using namespace Qt::StringLiterals;

// QCoro tasks start running when created, so all three requests are under way before the first
// co_await and the wait is about that of the slowest one, not the sum.
QCoro::Task<NotificationCenterSnapshot> NotificationApi::centerSnapshot() {
    // Started together; each is awaited in turn.
    QCoro::Task<ApiResult> list = m_deps.api.get(u"/notifications"_s);
    QCoro::Task<ApiResult> tags = m_deps.api.get(u"/notifications/channel-tag-counts"_s);
    QCoro::Task<ApiResult> unread = m_deps.api.get(u"/notifications/unread-count"_s);
    const ApiResult listResult = co_await std::move(list);
    const ApiResult tagsResult = co_await std::move(tags);
    const ApiResult unreadResult = co_await std::move(unread);

    NotificationCenterSnapshot snapshot;
    if (listResult) {
        const QJsonValue value = listResult.value();
        // The list may come bare or under "notifications"; any other shape ends as an empty array.
        // Entries that are not objects are skipped, and the order is kept as received.
        const QJsonArray entries =
            value.isArray() ? value.toArray() : value.toObject().value("notifications"_L1).toArray();
        for (const QJsonValue& entry : entries) {
            if (entry.isObject())
                snapshot.notifications.append(Notification::fromJson(entry.toObject()));
        }
    } else {
        qCDebug(lcNotifications) << "the notification list could not be loaded; shown empty";
    }
    // On failure the snapshot's defaults stay, so a failed count cannot hold back a list that did
    // load.
    if (tagsResult)
        snapshot.channelTagCounts = channelTagCountsFrom(tagsResult.value());
    if (unreadResult)
        snapshot.unreadCount = unreadCountFrom(unreadResult.value().toObject().value("unreadCount"_L1));
    co_return snapshot;
}

// Not a coroutine itself: it passes on the task of the post, so nothing here has to outlive the
// call.
QCoro::Task<ApiResult> NotificationApi::markRead(QJsonObject body) {
    return m_deps.api.post(u"/notifications/read"_s, std::move(body));
}

QCoro::Task<ApiResult> NotificationApi::markNotificationsRead(QStringList notificationIds) {
    QJsonObject body;
    body.insert("notificationIds"_L1, QJsonArray::fromStringList(notificationIds));
    return markRead(std::move(body));
}

QCoro::Task<ApiResult> NotificationApi::markChannelRead(QString channelId) {
    QJsonObject body;
    body.insert("channelId"_L1, channelId);
    return markRead(std::move(body));
}

QCoro::Task<ApiResult> NotificationApi::markConversationRead(QString conversationId) {
    QJsonObject body;
    body.insert("conversationId"_L1, conversationId);
    return markRead(std::move(body));
}

QCoro::Task<ApiResult> NotificationApi::markAllRead() {
    QJsonObject body;
    body.insert("markAll"_L1, true);
    return markRead(std::move(body));
}

// The request is built by hand because it bypasses ApiClient, so method, full address, serialized
// body and content type are all set here.
QCoro::Task<bool> NotificationApi::markArrivedRead(QString notificationId) {
    QJsonObject body;
    body.insert("notificationIds"_L1, QJsonArray{notificationId});
    HttpRequest request{"POST",
                        m_deps.endpoints.api(u"/notifications/read"_s),
                        {},
                        QJsonDocument(body).toJson(QJsonDocument::Compact)};
    request.setHeader("Content-Type", "application/json");
    AuthorizedFetchOptions options;
    options.minValiditySeconds = 30;
    const std::optional<HttpResponse> response =
        co_await authorizedFetch(m_deps.tokens, m_deps.http, std::move(request), options);
    // True only for an answer with a 2xx status. No response at all, a network failure and a
    // status such as 401 all look the same to the caller.
    co_return response && !response->networkFailed && response->status >= 200 && response->status < 300;
}

QCoro::Task<ApiResult> NotificationApi::setChannelLevel(QString channelId, QString level) {
    QJsonObject body;
    body.insert("level"_L1, level);
    return m_deps.api.put(u"/channels/"_s + pathSegment(channelId) + u"/notification-preference"_s,
                          std::move(body));
}

QCoro::Task<ApiResult> NotificationApi::setChannelMute(QString channelId,
                                                       std::optional<QDateTime> mutedUntil) {
    QJsonObject body;
    // Unmuting sends an explicit JSON null instead of leaving the key out. A time is converted to
    // UTC first: 14:00 at +03:00 goes out as 11:00:00.000Z.
    body.insert("mutedUntil"_L1, mutedUntil ? QJsonValue(mutedUntil->toUTC().toString(Qt::ISODateWithMs))
                                            : QJsonValue(QJsonValue::Null));
    return m_deps.api.put(u"/channels/"_s + pathSegment(channelId) + u"/mute"_s, std::move(body));
}

QCoro::Task<ApiOutcome<bool>> NotificationApi::setServerMentions(QString serverId, bool enabled) {
    QJsonObject body;
    body.insert("mentionsEnabled"_L1, enabled);
    QCoro::Task<ApiResult> request =
        m_deps.api.put(u"/servers/"_s + pathSegment(serverId) + u"/membership/mentions"_s, std::move(body));
    const ApiResult result = co_await std::move(request);
    if (!result)
        co_return result.error();
    const QJsonValue stored = result.value().toObject().value("mentionsEnabled"_L1);
    // If the service accepts the change but answers without a boolean, the requested value counts
    // as stored.
    co_return stored.isBool() ? stored.toBool() : enabled;
}

namespace {
// `request` is taken by value and lives in the coroutine's frame until the answer comes. `what` is
// only a pointer and is read after the wait, so it must stay valid that long, as a string literal
// does.
QCoro::Task<> awaitIgnoringFailure(QCoro::Task<ApiResult> request, const char* what) {
    const ApiResult result = co_await std::move(request);
    if (!result)
        qCDebug(lcNotifications) << what << "failed; ignored";
}
} // namespace

// Dropping the returned task does not cancel it: a QCoro coroutine runs on to its end without its
// Task object.
void sendIgnoringFailure(QCoro::Task<ApiResult> request, const char* what) {
    awaitIgnoringFailure(std::move(request), what);
}

} // namespace zephrin
