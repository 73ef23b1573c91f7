/*
 * Turns the service's JSON into the client's values: whole notification records, tag counts per
 * channel and the single unread number. Parsing is lenient: list entries and counts of the wrong
 * type are dropped or become 0, an unknown type becomes Kind::System, and no function here reports
 * an error. Both count readers cap large numbers at INT_MAX before converting them to int. Apart
 * from kindOf()'s constant table, nothing is kept between calls.
 */
#include "notifications/notification.h"

#include "core/json_fields.h"

#include <QJsonArray>
#include <algorithm>
#include <climits>
#include <cmath>

namespace zephrin {

using namespace Qt::StringLiterals;

// The table is built on the first call and the match is exact, including case. A type the client
// does not know yet becomes System, so its entry is still kept and shown as a general one.
Notification::Kind Notification::kindOf(const QString& rawType) {
    static const QHash<QString, Kind> kinds{
        {u"user_tagged"_s, Kind::ChannelTag},
        {u"role_tagged"_s, Kind::ChannelTag},
        {u"reply_received"_s, Kind::Reply},
        {u"message_reacted"_s, Kind::Reaction},
        {u"conversation_message_reacted"_s, Kind::Reaction},
        {u"friend_request_received"_s, Kind::FriendRequest},
        {u"friend_request_accepted"_s, Kind::FriendAccepted},
        {u"conversation_message_received"_s, Kind::Conversation},
        {u"conversation_member_added"_s, Kind::Conversation},
        {u"conversation_voice_ping"_s, Kind::ConversationVoicePing},
    };
    return kinds.value(rawType, Kind::System);
}

QString Notification::kindName(Kind kind) {
    switch (kind) {
    case Kind::ChannelTag:
        return u"channelTag"_s;
    case Kind::Reply:
        return u"reply"_s;
    case Kind::Reaction:
        return u"reaction"_s;
    case Kind::FriendRequest:
        return u"friendRequest"_s;
    case Kind::FriendAccepted:
        return u"friendAccepted"_s;
    case Kind::Conversation:
        return u"conversation"_s;
    case Kind::ConversationVoicePing:
        return u"conversationVoicePing"_s;
    // System leaves the switch for the shared return below, which also serves a value outside the
    // enum. Having no default label lets compilers warn when a new Kind is not handled.
    case Kind::System:
        break;
    }
    return u"system"_s;
}

Notification Notification::fromJson(const QJsonObject& json) {
    using json::nullableString;
    Notification n;
    n.id = nullableString(json, "id"_L1);
    n.rawType = json::string(json, "type"_L1);
    // Needs rawType, so it has to follow the line that reads it.
    n.kind = kindOf(n.rawType);
    n.friendshipId = nullableString(json, "friendshipId"_L1);
    n.serverId = nullableString(json, "serverId"_L1);
    n.serverName = nullableString(json, "serverName"_L1);
    n.channelId = nullableString(json, "channelId"_L1);
    n.channelName = nullableString(json, "channelName"_L1);
    n.messageId = nullableString(json, "messageId"_L1);
    n.conversationId = nullableString(json, "conversationId"_L1);
    n.conversationName = nullableString(json, "conversationName"_L1);
    n.conversationMessageId = nullableString(json, "conversationMessageId"_L1);
    // A missing or non-object actor gives an empty object, so the three actor fields are read as
    // absent.
    const QJsonObject actor = json.value("actor"_L1).toObject();
    n.actorId = nullableString(actor, "userId"_L1);
    n.actorDisplayName = nullableString(actor, "displayName"_L1);
    n.actorAvatarUrl = nullableString(actor, "avatarUrl"_L1);
    n.title = nullableString(json, "title"_L1);
    n.body = nullableString(json, "body"_L1);
    n.preview = n.body;
    n.isRead = json::boolean(json, "isRead"_L1);
    n.createdAt = json::string(json, "createdAt"_L1);
    n.readAt = nullableString(json, "readAt"_L1);
    return n;
}

// Parsed anew on each call; text that is not an ISO date gives an invalid QDateTime, which callers
// must check for.
QDateTime Notification::createdTime() const {
    return QDateTime::fromString(createdAt, Qt::ISODateWithMs);
}

namespace {
void addCount(QHash<QString, int>& counts, const QString& channelId, const QJsonValue& count) {
    if (channelId.isEmpty() || !count.isDouble())
        return;
    // The cap comes before the conversion because a double above INT_MAX has no defined int value:
    // 5e9 becomes 2147483647. Fractions are cut, so 2.9 counts as 2 and 0.5 as 0, which is
    // dropped.
    const double value = std::min(count.toDouble(), double(INT_MAX));
    if (!std::isfinite(value) || int(value) <= 0)
        return;
    // A channel listed twice keeps its last valid count; the counts are not added up.
    counts.insert(channelId, int(value));
}

QHash<QString, int> countsFromListOrMap(const QJsonValue& value) {
    QHash<QString, int> counts;
    if (value.isArray()) {
        for (const QJsonValue& entry : value.toArray()) {
            const QJsonObject object = entry.toObject();
            const QJsonValue channelId = object.value("channelId"_L1);
            if (channelId.isString())
                addCount(counts, channelId.toString(), object.value("count"_L1));
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            addCount(counts, it.key(), it.value());
    }
    return counts;
}
} // namespace

// The wrapping object is recognised by its key and unwrapped once. Without this step it would be
// read as a map with a channel named "channelTagCounts", whose list value is no number, and the
// result would be empty.
QHash<QString, int> channelTagCountsFrom(const QJsonValue& value) {
    if (value.isObject() && value.toObject().contains("channelTagCounts"_L1))
        return countsFromListOrMap(value.toObject().value("channelTagCounts"_L1));
    return countsFromListOrMap(value);
}

int unreadCountFrom(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double count = std::min(value.toDouble(), double(INT_MAX));
    // The sign is tested before the conversion, so -4 gives 0 and 3.7 gives 3.
    return std::isfinite(count) && count > 0 ? int(count) : 0;
}

} // namespace zephrin
