#pragma once

#include "voice/voice_room.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <optional>

class Announcer;
class ChannelEvents;
class Clock;
class CommunityRepository;
class ConversationRepository;
class UserRepository;
class VoicePresenceRepository;

// Who is in which voice room, one room per user, and the announcements every change makes:
// VoiceStateChanged to those who may view the channel (its server and channel groups), and
// ConversationVoiceStateChanged to each member of the conversation. Access is checked by the
// callers; this only keeps the rooms.
class VoiceRooms {
public:
    VoiceRooms(VoicePresenceRepository& presence, const CommunityRepository& community,
               const ConversationRepository& conversations, const UserRepository& users,
               ChannelEvents& channelEvents, Announcer& announcer, const Clock& clock);

    std::optional<VoiceRoom> roomOf(const QString& userId) const;
    QJsonArray participantsJson(const VoiceRoom& room) const;
    // Every occupied voice channel of the server, by channel id.
    QHash<QString, QJsonArray> channelParticipantsJson(const QString& serverId) const;

    // Puts the user in the room, first out of the room they were in. Being there already changes
    // nothing. False only when storage failed.
    bool enter(const QString& userId, const VoiceRoom& room);
    // Takes the user out of the room if they are in it; another room they are in stays.
    bool leave(const QString& userId, const VoiceRoom& room);
    // Takes the user out of whichever room they are in.
    bool leaveAny(const QString& userId);
    // Takes the user out of the server's voice channels, for a member about to leave the server.
    bool leaveServer(const QString& serverId, const QString& userId);

private:
    void announce(const QString& action, const QString& userId, const VoiceRoom& room);

    VoicePresenceRepository& m_presence;
    const CommunityRepository& m_community;
    const ConversationRepository& m_conversations;
    const UserRepository& m_users;
    ChannelEvents& m_channelEvents;
    Announcer& m_announcer;
    const Clock& m_clock;
};
