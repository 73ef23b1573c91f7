#pragma once

#include "core/shell.h"
#include "platform/notifications.h"

#include <optional>

namespace zephrin {

// The `notification` platform family over the desktop's notification service:
//   is_permission_granted → bool; request_permission → "granted" or "denied" (nothing to ask on
//   Linux: a service is there or not); register_action_types {types: [{id, actions: [{id, title,
//   foreground}]}]} → null; notify / show {title, body, autoCancel, extra, actionTypeId, group}
//   → null (not awaited; a notification that cannot be shown is dropped); register_listener →
//   null (actions always arrive as the `actionEvent` shell event).
class NotificationCommands {
public:
    // Payload {actionId, extra}: the chosen action and the `extra` the notification was shown with.
    static inline const QString actionEvent = QStringLiteral("zephrin://notification-action");

    explicit NotificationCommands(DesktopNotifications& notifications)
        : m_notifications(notifications) {}

    // The command's result; none for a command this facility does not offer.
    std::optional<ShellResult> invoke(const QString& command, const QJsonObject& arguments);

    static QJsonObject actionPayload(const QString& actionId, const QJsonObject& extra);

private:
    DesktopNotifications& m_notifications;
};

} // namespace zephrin
