#pragma once

#include "notifications/notification.h"

#include <QJsonObject>
#include <optional>

namespace zephrin {

// Where a desktop notification leads when clicked; it travels with the notification and comes
// back with the click.
struct NotificationTarget {
    QString notificationId;
    QString friendshipId;
    QString serverId;
    QString channelId;
    QString messageId;
    QString conversationId;
    QString conversationMessageId;

    static NotificationTarget of(const Notification& notification);
    QJsonObject toJson() const;
    // Only an object of kind "notification" with a string notificationId is a target; other
    // fields count when they are strings.
    static std::optional<NotificationTarget> fromJson(const QJsonValue& value);
};

// The desktop notification's title: actor · (conversation, else server, else the product).
QString desktopNotificationTitle(const Notification& notification);
// Its body: "#channel: " or "conversation: ", then the text, on one line and at most 180
// characters (179 and "…").
QString desktopNotificationBody(const Notification& notification);

} // namespace zephrin
