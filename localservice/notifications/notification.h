#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A notification as stored, with the names it shows joined in. Empty strings stand for null.
struct StoredNotification {
    QString id;
    QString type;
    QString friendshipId;
    QString serverId;
    QString serverName;
    QString channelId;
    QString channelName;
    QString messageId;
    QString conversationId;
    QString conversationName;
    QString conversationMessageId;
    QString actorId; // empty: no actor
    QString actorDisplayName;
    QString actorAvatarUrl;
    QString title;
    QString body;
    qint64 createdAtMs = 0;
    std::optional<qint64> readAtMs;
};

// What a new notification is made of; the names come from the rows it points at.
struct NewNotification {
    QString id;
    QString userId;
    QString type;
    QString actorId;
    QString serverId;
    QString channelId;
    QString messageId;
    QString friendshipId;
    QString title;
    QString body;
    qint64 createdAtMs = 0;
    std::optional<qint64> readAtMs;
};

// As clients read it: every id and text a string or null, `actor` an object or null.
QJsonObject notificationJson(const StoredNotification& notification);
