#pragma once

#include "notifications/notification.h"

#include <QList>
#include <QObject>
#include <functional>

namespace zephrin {

// The user's notifications, newest first, with the unread total and the unread mentions per
// channel (tag counts). No count ever goes below 0.
class NotificationCenterStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    // The launcher's badge: empty at 0, "99+" above 99.
    Q_PROPERTY(QString badge READ badge NOTIFY unreadCountChanged)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    // Rises on every tag count change, for bindings that read channelTagCount().
    Q_PROPERTY(int tagCountRevision READ tagCountRevision NOTIFY channelTagCountsChanged)

public:
    // Time source for entries marked read here; the wall clock unless a test sets one.
    using Clock = std::function<QDateTime()>;

    explicit NotificationCenterStore(QObject* parent = nullptr);

    const QList<Notification>& notifications() const { return m_notifications; }
    const Notification* notification(const QString& id) const;
    const QHash<QString, int>& channelTagCounts() const { return m_channelTagCounts; }
    Q_INVOKABLE int channelTagCount(const QString& channelId) const {
        return m_channelTagCounts.value(channelId);
    }
    int unreadCount() const { return m_unreadCount; }
    QString badge() const;
    // A channel row's mention badge.
    Q_INVOKABLE QString channelTagBadge(const QString& channelId) const;
    bool hydrated() const { return m_hydrated; }
    int tagCountRevision() const { return m_tagCountRevision; }
    // Unread entries of one conversation.
    int conversationUnreadCount(const QString& conversationId) const;

    void applyCenterSnapshot(QList<Notification> notifications, QHash<QString, int> tagCounts,
                             int unreadCount);
    void setNotifications(QList<Notification> notifications);
    void setUnreadCount(int count);
    void applyCountsSnapshot(int unreadCount, QHash<QString, int> tagCounts);
    void upsertNotification(const Notification& notification);
    void removeNotification(const QString& id);
    void setChannelTagCounts(QHash<QString, int> tagCounts);
    void setChannelTagCount(const QString& channelId, int count);
    void incrementChannelTagCount(const QString& channelId, int by = 1);
    void decrementChannelTagCount(const QString& channelId, int by = 1);
    void markNotificationAsRead(const QString& id);
    void markChannelNotificationsAsRead(const QString& channelId);
    void markConversationNotificationsAsRead(const QString& conversationId);
    void markAllNotificationsAsRead();
    void reset();

    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void notificationsChanged();
    void unreadCountChanged();
    void channelTagCountsChanged();
    void hydratedChanged();

private:
    void sortNewestFirst();
    void changeUnreadCount(int count);
    void replaceTagCounts(QHash<QString, int> counts);
    void markHydrated();
    // Marks the matching unread entries read; the number marked.
    int markRead(const std::function<bool(const Notification&)>& matches);

    QList<Notification> m_notifications;
    QHash<QString, int> m_channelTagCounts;
    int m_unreadCount = 0;
    bool m_hydrated = false;
    int m_tagCountRevision = 0;
    Clock m_clock;
};

} // namespace zephrin
