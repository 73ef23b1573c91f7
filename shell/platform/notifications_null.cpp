/*
 * Keeps the registered action types for every notification implementation, and supplies the one
 * that drops notifications. The factory here is compiled only in the build without a real service.
 */
#include "core/logging.h"
#include "platform/notifications.h"

namespace zephrin {

void DesktopNotifications::registerActionTypes(const QList<NotificationActionType>& types) {
    for (const NotificationActionType& type : types) {
        const auto same = [&type](const NotificationActionType& known) { return known.id == type.id; };
        // Replaces in place, so ids stay unique and the last of two equal ids in one call wins.
        const auto known = std::find_if(m_actionTypes.begin(), m_actionTypes.end(), same);
        if (known != m_actionTypes.end())
            *known = type;
        else
            m_actionTypes.append(type);
    }
}

// Points into the stored list: use it before the next registration, which may overwrite or move
// the entry.
const NotificationActionType* DesktopNotifications::actionType(const QString& id) const {
    for (const NotificationActionType& type : m_actionTypes) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

// Once: a user without a notification service would otherwise get a line per message.
void NullNotifications::show(DesktopNotification) {
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcShell) << "no notification service on the session bus; desktop notifications are dropped "
                          "until one appears";
}

#ifdef ZEPHRIN_NOTIFICATIONS_NULL_ONLY
std::unique_ptr<DesktopNotifications> createDesktopNotifications() {
    return std::make_unique<NullNotifications>();
}
#endif

} // namespace zephrin
