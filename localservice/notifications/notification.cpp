/*
 * Turns a stored notification into the JSON that clients read, mapping the empty strings that
 * stand for null back to JSON null.
 */
#include "notifications/notification.h"

#include "core/timestamps.h"

namespace {
QJsonValue stringOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}
} // namespace

QJsonObject notificationJson(const StoredNotification& n) {
    // Without an actor id the whole object is null, rather than an object with empty fields.
    // Within an actor only the avatar can be null; the display name is passed on as it is, even
    // when empty.
    const QJsonValue actor = n.actorId.isEmpty() ? QJsonValue()
                                                 : QJsonObject{{"userId", n.actorId},
                                                               {"displayName", n.actorDisplayName},
                                                               {"avatarUrl", stringOrNull(n.actorAvatarUrl)}};
    // isRead is derived from the same field as readAt, so the two cannot contradict each other.
    // The id and type are written without the null mapping, so an empty one would stay an empty
    // string.
    return QJsonObject{{"id", n.id},
                       {"type", n.type},
                       {"friendshipId", stringOrNull(n.friendshipId)},
                       {"serverId", stringOrNull(n.serverId)},
                       {"serverName", stringOrNull(n.serverName)},
                       {"channelId", stringOrNull(n.channelId)},
                       {"channelName", stringOrNull(n.channelName)},
                       {"messageId", stringOrNull(n.messageId)},
                       {"conversationId", stringOrNull(n.conversationId)},
                       {"conversationName", stringOrNull(n.conversationName)},
                       {"conversationMessageId", stringOrNull(n.conversationMessageId)},
                       {"actor", actor},
                       {"title", stringOrNull(n.title)},
                       {"body", stringOrNull(n.body)},
                       {"isRead", n.readAtMs.has_value()},
                       {"createdAt", isoTimestamp(n.createdAtMs)},
                       {"readAt", n.readAtMs ? QJsonValue(isoTimestamp(*n.readAtMs)) : QJsonValue()}};
}
