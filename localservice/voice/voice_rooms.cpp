/*
 * Changes who is in which voice room and tells the people concerned. Each change reads the stored
 * room first, writes the new state through the presence repository and announces it only once the
 * write has succeeded. Calls that would change nothing return true without an announcement, so
 * callers may repeat them. The readers pass straight through to the repository, which holds the
 * state; nothing is cached here.
 */
#include "voice/voice_rooms.h"

#include "community/community_repository.h"
#include "conversations/conversation_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/timestamps.h"
#include "events/announcer.h"
#include "messaging/channel_events.h"
#include "users/user_repository.h"
#include "voice/voice_presence_repository.h"

namespace {
const QString kJoined = QStringLiteral("joined");
const QString kLeft = QStringLiteral("left");
} // namespace

VoiceRooms::VoiceRooms(VoicePresenceRepository& presence, const CommunityRepository& community,
                       const ConversationRepository& conversations, const UserRepository& users,
                       ChannelEvents& channelEvents, Announcer& announcer, const Clock& clock)
    : m_presence(presence)
    , m_community(community)
    , m_conversations(conversations)
    , m_users(users)
    , m_channelEvents(channelEvents)
    , m_announcer(announcer)
    , m_clock(clock) {}

std::optional<VoiceRoom> VoiceRooms::roomOf(const QString& userId) const {
    return m_presence.roomOf(userId);
}

QJsonArray VoiceRooms::participantsJson(const VoiceRoom& room) const {
    return m_presence.participantsJson(room);
}

QHash<QString, QJsonArray> VoiceRooms::channelParticipantsJson(const QString& serverId) const {
    return m_presence.channelParticipantsJson(serverId);
}

bool VoiceRooms::enter(const QString& userId, const VoiceRoom& room) {
    const std::optional<VoiceRoom> previous = m_presence.roomOf(userId);
    // An empty optional differs from every room, so a user who was nowhere goes on to be placed.
    if (previous == room)
        return true;
    // One write both takes the old place and gives the new one, so a failure leaves the user where
    // they were and nobody hears of a move.
    if (!m_presence.place(userId, room, m_clock.nowMs()))
        return false;
    // The old room hears the departure before the new one hears the arrival.
    if (previous)
        announce(kLeft, userId, *previous);
    announce(kJoined, userId, room);
    qCInfo(lcVoice).noquote() << "user" << userId << "joined" << room.mediaName();
    return true;
}

bool VoiceRooms::leave(const QString& userId, const VoiceRoom& room) {
    // Covers a user in no room as well as one in another room; both count as success because the
    // user is not in the given room.
    if (m_presence.roomOf(userId) != room)
        return true;
    if (!m_presence.remove(userId))
        return false;
    announce(kLeft, userId, room);
    qCInfo(lcVoice).noquote() << "user" << userId << "left" << room.mediaName();
    return true;
}

bool VoiceRooms::leaveAny(const QString& userId) {
    const std::optional<VoiceRoom> room = m_presence.roomOf(userId);
    return !room || leave(userId, *room);
}

bool VoiceRooms::leaveServer(const QString& serverId, const QString& userId) {
    const std::optional<VoiceRoom> room = m_presence.roomOf(userId);
    if (!room || !room->isChannel())
        return true;
    // The stored room holds only the channel id, so the server is found through the channel's row.
    // A call in a conversation, or a channel of another server, is left alone.
    const std::optional<ChannelRow> channel = m_community.channel(room->id);
    if (!channel || channel->serverId != serverId)
        return true;
    return leave(userId, *room);
}

void VoiceRooms::announce(const QString& action, const QString& userId, const VoiceRoom& room) {
    // A user who cannot be found is still announced, with the id in place of the name and a null
    // avatar.
    const std::optional<User> user = m_users.findById(userId);
    const QString displayName = user ? user->displayName : userId;
    const QJsonValue avatarUrl = user ? nullableString(user->avatarUrl) : QJsonValue();

    if (room.isChannel()) {
        // Without the channel's row there is no server id to send and no channel to pass on, so
        // the change stays unannounced though it is already stored.
        const std::optional<ChannelRow> channel = m_community.channel(room.id);
        if (!channel)
            return;
        const QJsonObject payload{{"action", action},           {"serverId", channel->serverId},
                                  {"channelId", room.id},       {"userId", userId},
                                  {"displayName", displayName}, {"avatarUrl", avatarUrl}};
        m_channelEvents.announce("VoiceStateChanged", *channel, [&](const QString&) { return payload; });
        return;
    }
    // A conversation is reached through the personal group of each member, whether or not they are
    // in the call.
    QStringList groups;
    for (const QString& memberId : m_conversations.memberIds(room.id))
        groups.append(hubGroups::user(memberId));
    m_announcer.announce("ConversationVoiceStateChanged", groups,
                         {{"action", action},
                          {"conversationId", room.id},
                          {"userId", userId},
                          {"displayName", displayName},
                          {"avatarUrl", avatarUrl}});
}
