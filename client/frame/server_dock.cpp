/*
 * Supplies the home badge and the server menu's entries and position. The badge combines a count
 * pushed in through setNotificationUnreadCount with the channel counts read from the unread store,
 * and a change in either emits homeBadgeChanged.
 */
#include "frame/server_dock.h"

#include "core/badge_text.h"

#include "community/community_store.h"
#include "community/permissions.h"
#include "community/unread_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

int homeBadgeCount(int notificationUnread, const QHash<QString, int>& channelUnread) {
    int total = std::max(0, notificationUnread);
    for (const int count : channelUnread)
        total += std::max(0, count);
    return total;
}

QPointF serverMenuPosition(QPointF pointer, QSizeF window) {
    // In a window 1100 wide, a pointer at 1000 puts the menu at 1100 - 212 = 888.
    const qreal x = std::min(pointer.x(), window.width() - kServerMenuSize.width());
    const qreal y = std::min(pointer.y(), window.height() - kServerMenuSize.height());
    // The clamp to 0 comes last, so a window smaller than the menu still shows its top-left
    // corner.
    return {std::max<qreal>(0, x), std::max<qreal>(0, y)};
}

ServerDock::ServerDock(const CommunityStore& community, const UnreadStore& unread,
                       std::function<QString()> currentUserId, QObject* parent)
    : QObject(parent)
    , m_community(community)
    , m_unread(unread)
    , m_currentUserId(std::move(currentUserId)) {
    connect(&unread, &UnreadStore::countsChanged, this, &ServerDock::homeBadgeChanged);
}

QString ServerDock::homeBadge() const {
    return badgeText(homeBadgeCount(m_notificationUnread, m_unread.counts()));
}

void ServerDock::setNotificationUnreadCount(int count) {
    if (count == m_notificationUnread)
        return;
    m_notificationUnread = count;
    emit homeBadgeChanged();
}

QVariantMap ServerDock::menuOptions(const QString& serverId) const {
    const ServerRecord* server = m_community.server(serverId);
    if (!server)
        return {};
    // The user id is asked for on each call, so the options follow whoever is signed in then.
    const ServerMenuOptions options = serverMenuOptions(*server, m_currentUserId());
    return {{u"settings"_s, options.settings}, {u"remove"_s, options.remove}, {u"leave"_s, options.leave}};
}

} // namespace zephrin
