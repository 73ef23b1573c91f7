#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zephrin {

// One entry of the notification centre as the client keeps it: the service's record with its
// raw type mapped to a display kind and the actor flattened. Absent strings are null.
struct Notification {
    enum class Kind {
        ChannelTag,
        Reply,
        Reaction,
        FriendRequest,
        FriendAccepted,
        Conversation,
        ConversationVoicePing,
        System
    };

    QString id;
    Kind kind = Kind::System;
    QString rawType;
    QString friendshipId;
    QString serverId;
    QString serverName;
    QString channelId;
    QString channelName;
    QString messageId;
    QString conversationId;
    QString conversationName;
    QString conversationMessageId;
    QString actorId;
    QString actorDisplayName;
    QString actorAvatarUrl;
    QString title;
    QString body;
    QString preview;
    bool isRead = false;
    QString createdAt;
    QString readAt;

    static Notification fromJson(const QJsonObject& json);
    static Kind kindOf(const QString& rawType);
    // The kind's name as the views use it ("channelTag", "reply", ...).
    static QString kindName(Kind kind);

    // Newest first; entries whose time cannot be read sort last.
    QDateTime createdTime() const;
};

// Unread mentions per channel from any of the shapes the service sends: a list of
// {channelId, count}, an object holding `channelTagCounts`, or a map of channel id → count.
// Non-numbers and counts ≤ 0 are dropped; anything else is an empty map.
QHash<QString, int> channelTagCountsFrom(const QJsonValue& value);

// A count answer's number, 0 when it is not one (or below 0).
int unreadCountFrom(const QJsonValue& value);

} // namespace zephrin
