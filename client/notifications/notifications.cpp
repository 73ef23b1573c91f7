/*
 * Joins the notification store, its list, the preferences and the desktop notifier, and feeds them
 * from the hub and the service. A created notification is either marked read on arrival or stored
 * and passed to the desktop notifier. Marking read changes the local store first and then tells
 * the service, with no rollback. At sign-out endFlows() must come before reset(), or a late
 * snapshot could refill the emptied centre.
 */
#include "notifications/notifications.h"

#include "account/auth_store.h"
#include "community/community_store.h"
#include "core/logging.h"
#include "hub/hub_event_table.h"

#include <QPointer>

namespace zephrin {

using namespace Qt::StringLiterals;

// The list is built from the store and the preferences from m_api, so the declaration order of the
// members matters. The hub handlers are registered in the body, once everything they touch exists.
Notifications::Notifications(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_api(m_deps.api)
    , m_center(new NotificationCenterStore(this))
    , m_list(new NotificationListModel(*m_center, m_deps.community, m_deps.i18n, this))
    , m_preferences(new NotificationPreferences({m_api, m_deps.community, m_deps.auth, m_deps.i18n}, this))
    , m_desktop(new DesktopNotifier(
          m_deps.shell, m_deps.pageInFront, [&auth = m_deps.auth] { return !auth.userId().isEmpty(); }, this)) {
    registerEventHandlers(m_deps.events);
    m_desktop->start();
}

void Notifications::registerEventHandlers(HubEventTable& events) {
    // A handler called after this object is gone finds a null pointer and does nothing.
    const QPointer self(this);
    events.on(u"NotificationCreated"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onNotificationCreated(hubPayload::of(arguments));
    });
    events.on(u"NotificationCountsUpdated"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onCountsUpdated(hubPayload::of(arguments));
    });
}

QCoro::Task<> Notifications::loadCenter() {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    NotificationCenterSnapshot snapshot = co_await m_api.centerSnapshot();
    if (!ticket.current())
        co_return;
    m_center->applyCenterSnapshot(std::move(snapshot.notifications), std::move(snapshot.channelTagCounts),
                                  snapshot.unreadCount);
}

void Notifications::onNotificationCreated(const QJsonObject& payload) {
    const Notification notification = Notification::fromJson(payload);
    if (notification.id.isEmpty())
        return;
    const QString userId = m_deps.auth.userId();
    // With no actor and nobody signed in, both ids would be empty and equal; the first test keeps
    // such a notification from counting as the user's own.
    if (!notification.actorId.isEmpty() && notification.actorId == userId)
        return;
    if (!notification.isRead) {
        // Seen as it arrives, and so never listed, only when its channel is on screen with the
        // window in front; a hidden or minimised window still hears of it.
        const QString activeChannelId = m_deps.community.activeChannelId();
        if (!notification.channelId.isEmpty() && notification.channelId == activeChannelId &&
            m_desktop->windowInFront()) {
            m_center->markNotificationAsRead(notification.id);
            markArrivedRead(notification.id);
            return;
        }
        const QString activeConversationId = m_activeConversationId();
        // The supplied function gives an empty id when no conversation is open, and the first test
        // keeps a notification without a conversation from matching it.
        if (!notification.conversationId.isEmpty() && notification.conversationId == activeConversationId) {
            m_center->markConversationNotificationsAsRead(activeConversationId);
            markArrivedRead(notification.id);
            return;
        }
    }
    // Entries that arrive already read come straight here, past the on-screen checks.
    m_center->upsertNotification(notification);
    m_desktop->notify(notification);
}

void Notifications::onCountsUpdated(const QJsonObject& payload) {
    m_center->applyCountsSnapshot(unreadCountFrom(payload.value("unreadCount"_L1)),
                                  channelTagCountsFrom(payload));
}

void Notifications::markArrivedRead(const QString& notificationId) {
    // The id is a parameter, so it is kept in the coroutine's frame. A capture would live in the
    // temporary lambda, which is gone once this statement ends, while the request may still be
    // waiting.
    [](NotificationApi& api, QString id) -> QCoro::Task<> {
        if (!co_await api.markArrivedRead(id))
            qCDebug(lcNotifications) << "marking an arrived notification read failed; ignored";
    }(m_api, notificationId);
}

void Notifications::markChannelRead(const QString& channelId) {
    m_center->markChannelNotificationsAsRead(channelId);
    sendIgnoringFailure(m_api.markChannelRead(channelId), "marking a channel's notifications read");
}

void Notifications::markConversationRead(const QString& conversationId) {
    m_center->markConversationNotificationsAsRead(conversationId);
    sendIgnoringFailure(m_api.markConversationRead(conversationId),
                        "marking a conversation's notifications read");
}

void Notifications::markAllRead() {
    m_center->markAllNotificationsAsRead();
    sendIgnoringFailure(m_api.markAllRead(), "marking every notification read");
}

// The target is worked out before the store changes, and openRequested comes last, so its
// receivers find the panel closed and the entry already marked. An id that isn't in the store does
// nothing.
void Notifications::openEntry(const QString& notificationId) {
    const Notification* entry = m_center->notification(notificationId);
    if (!entry)
        return;
    const NotificationTarget target = NotificationTarget::of(*entry);
    closeCenter();
    if (!entry->isRead) {
        m_center->markNotificationAsRead(notificationId);
        sendIgnoringFailure(m_api.markNotificationsRead({notificationId}), "marking a notification read");
    }
    emit openRequested(target);
}

void Notifications::setCenterOpen(bool open) {
    if (m_centerOpen == open)
        return;
    m_centerOpen = open;
    emit centerOpenChanged();
}

// m_epoch guards loadCenter(); the preferences have an epoch of their own, which must be ended
// too.
void Notifications::endFlows() {
    m_epoch.end();
    m_preferences->endFlows();
}

void Notifications::reset() {
    closeCenter();
    m_center->reset();
}

} // namespace zephrin
