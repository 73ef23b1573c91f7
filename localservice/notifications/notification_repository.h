#pragma once

#include "notifications/notification.h"

#include <QList>
#include <QString>
#include <optional>

class Database;
struct ReadSelection;

// Unread mentions (user_tagged and role_tagged) of one channel.
struct ChannelTagCount {
    QString channelId;
    int count = 0;
};

// Each user's notifications.
class NotificationRepository {
public:
    explicit NotificationRepository(Database& database);

    // Answers whether it was stored: false when the person already has one for that message from
    // that actor; nullopt when the database failed.
    std::optional<bool> insert(const NewNotification& notification);
    std::optional<StoredNotification> find(const QString& notificationId) const;
    // Newest first.
    QList<StoredNotification> latest(const QString& userId, int limit) const;
    int unreadCount(const QString& userId) const;
    // Only channels with unread mentions, by channel id.
    QList<ChannelTagCount> channelTagCounts(const QString& userId) const;
    // Marks the selected unread notifications of that user read; other users' are never touched.
    bool markRead(const QString& userId, const ReadSelection& selection, qint64 nowMs);

    static QString newId();

private:
    QList<StoredNotification> select(const QString& whereAndOrder,
                                     std::initializer_list<QVariant> bindings) const;

    Database& m_database;
};
