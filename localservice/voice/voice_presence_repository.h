#pragma once

#include "voice/voice_room.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <optional>

class Database;

// Who sits in which voice room, as stored: one row per user, so nobody is in two rooms.
class VoicePresenceRepository {
public:
    explicit VoicePresenceRepository(Database& database);

    std::optional<VoiceRoom> roomOf(const QString& userId) const;
    // Puts the user in the room and out of any other.
    bool place(const QString& userId, const VoiceRoom& room, qint64 nowMs);
    bool remove(const QString& userId);

    // Everyone in the room, first comer first, as {userId, displayName, avatarUrl}.
    QJsonArray participantsJson(const VoiceRoom& room) const;
    // The same for every occupied voice channel of a server, by channel id.
    QHash<QString, QJsonArray> channelParticipantsJson(const QString& serverId) const;

private:
    Database& m_database;
};
