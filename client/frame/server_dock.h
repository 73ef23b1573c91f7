#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariantMap>
#include <functional>

namespace zephrin {

class CommunityStore;
class UnreadStore;

// Waiting items behind the home button: the notification centre's unread count plus every
// channel's unread count, each taken as at least 0.
int homeBadgeCount(int notificationUnread, const QHash<QString, int>& channelUnread);

// The server menu's size as far as placement is concerned.
inline constexpr QSizeF kServerMenuSize{212, 96};
// The menu opens at the pointer, moved left and up to stay inside the window, never off its
// top-left corner.
QPointF serverMenuPosition(QPointF pointer, QSizeF window);

// What the server dock shows beyond the server list: the home badge and each server's menu.
class ServerDock : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString homeBadge READ homeBadge NOTIFY homeBadgeChanged)

public:
    ServerDock(const CommunityStore& community, const UnreadStore& unread,
               std::function<QString()> currentUserId, QObject* parent = nullptr);

    QString homeBadge() const;
    // The notification centre reports its unread count here once it exists; until then 0.
    void setNotificationUnreadCount(int count);

    // {settings, remove, leave}: which entries the server's menu holds for the user.
    Q_INVOKABLE QVariantMap menuOptions(const QString& serverId) const;
    Q_INVOKABLE QPointF menuPosition(qreal x, qreal y, qreal windowWidth, qreal windowHeight) const {
        return serverMenuPosition({x, y}, {windowWidth, windowHeight});
    }

signals:
    void homeBadgeChanged();

private:
    const CommunityStore& m_community;
    const UnreadStore& m_unread;
    std::function<QString()> m_currentUserId;
    int m_notificationUnread = 0;
};

} // namespace zephrin
