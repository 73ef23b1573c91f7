#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace zephrin {

struct RoomParticipant;

// One person in a voice room.
struct VoiceParticipant {
    QString userId;
    QString displayName; // falls back to the user id
    QString avatarUrl;   // null when unknown
    bool isMuted = false;
    bool isSpeaking = false;
    bool isScreenSharing = false;
    QString screenShareLabel; // null unless sharing

    // From the service's data ({userId, displayName, avatarUrl}): flags cleared, none without a
    // user id. Wrong-typed fields read as absent.
    static std::optional<VoiceParticipant> fromServiceJson(const QJsonValue& json);
    // From the media room. The room knows no avatars: the caller passes the one it knows.
    static VoiceParticipant fromRoom(const RoomParticipant& participant, const QString& avatarUrl);

    bool operator==(const VoiceParticipant&) const = default;
};

// A partial change of one participant: only the fields that are set are written.
struct VoiceParticipantPatch {
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<bool> isMuted;
    std::optional<bool> isSpeaking;
    std::optional<bool> isScreenSharing;
    std::optional<QString> screenShareLabel;

    // Whether it changed anything.
    bool applyTo(VoiceParticipant& participant) const;
};

// What every participant list holds: no entry without a user id, a name for everyone, and each
// user once (a repeated user keeps his first place and takes the later values).
QList<VoiceParticipant> normalizedParticipants(QList<VoiceParticipant> list);

// A participant list as the service sends it; anything but an array reads as empty.
QList<VoiceParticipant> voiceParticipantsFromJson(const QJsonValue& list);
// The server's voice state, [{channelId, participants}], keyed by channel.
QHash<QString, QList<VoiceParticipant>> voiceParticipantsByChannel(const QJsonValue& voiceState);

} // namespace zephrin
