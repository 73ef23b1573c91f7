#pragma once

#include "net/api_client.h"
#include "notifications/notification.h"

#include <QCoroTask>
#include <optional>

namespace zephrin {

class TokenStore;
struct Endpoints;

// What the notification centre starts from.
struct NotificationCenterSnapshot {
    QList<Notification> notifications;
    QHash<QString, int> channelTagCounts;
    int unreadCount = 0;
};

// The notification endpoints: the centre, marking read, and the preferences that only the
// service evaluates.
class NotificationApi {
public:
    struct Dependencies {
        ApiClient& api;
        // The path for marking one notification read as soon as it arrives, beside the client.
        const Endpoints& endpoints;
        HttpTransport& http;
        TokenStore& tokens;
    };

    explicit NotificationApi(Dependencies deps)
        : m_deps(deps) {}

    // The list, the tag counts and the unread count, asked for at once; each part that fails
    // counts as empty.
    QCoro::Task<NotificationCenterSnapshot> centerSnapshot();

    // POST /notifications/read with exactly one of its keys.
    QCoro::Task<ApiResult> markNotificationsRead(QStringList notificationIds);
    QCoro::Task<ApiResult> markChannelRead(QString channelId);
    QCoro::Task<ApiResult> markConversationRead(QString conversationId);
    QCoro::Task<ApiResult> markAllRead();
    // For a notification that arrives already seen: through the second request path, with a
    // token valid for 30 s more; true when the service took it.
    QCoro::Task<bool> markArrivedRead(QString notificationId);

    QCoro::Task<ApiResult> setChannelLevel(QString channelId, QString level);
    // `mutedUntil` null unmutes.
    QCoro::Task<ApiResult> setChannelMute(QString channelId, std::optional<QDateTime> mutedUntil);
    // The stored value as the service answers it.
    QCoro::Task<ApiOutcome<bool>> setServerMentions(QString serverId, bool enabled);

private:
    QCoro::Task<ApiResult> markRead(QJsonObject body);

    Dependencies m_deps;
};

// Runs a request whose failure the user never hears of; it is logged at debug level.
void sendIgnoringFailure(QCoro::Task<ApiResult> request, const char* what);

} // namespace zephrin
