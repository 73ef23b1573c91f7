/*
 * Builds participants from service JSON or from a media room's record, patches them, and cleans
 * lists of them. Lists parsed from JSON pass through normalizedParticipants(), which leaves one
 * entry per user id, each with a display name. The per-channel grouping uses the same steps to
 * merge rosters.
 */
#include "voice/voice_participant.h"

#include "core/json_fields.h"
#include "voice/room_records.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// An empty optional means "leave the field alone". The result is true only when the stored value
// really changed, so a patch that repeats the current values reports no change.
template <typename T> bool assign(T& field, const std::optional<T>& value) {
    if (!value || field == *value)
        return false;
    field = *value;
    return true;
}

} // namespace

std::optional<VoiceParticipant> VoiceParticipant::fromServiceJson(const QJsonValue& json) {
    const QJsonObject object = json.toObject();
    VoiceParticipant p;
    p.userId = json::string(object, "userId"_L1);
    // Blanks alone do not make an id, but an accepted id is kept untrimmed.
    if (p.userId.trimmed().isEmpty())
        return std::nullopt;
    p.displayName = json::string(object, "displayName"_L1);
    if (p.displayName.isEmpty())
        p.displayName = p.userId;
    p.avatarUrl = json::nullableString(object, "avatarUrl"_L1);
    return p;
}

// The room record's isMicrophoneEnabled is inverted into isMuted. The avatar comes from the
// caller, and the screen share fields keep their defaults.
VoiceParticipant VoiceParticipant::fromRoom(const RoomParticipant& participant, const QString& avatarUrl) {
    VoiceParticipant p;
    p.userId = participant.identity;
    p.displayName = participant.name.isEmpty() ? participant.identity : participant.name;
    p.avatarUrl = avatarUrl;
    p.isMuted = !participant.isMicrophoneEnabled;
    p.isSpeaking = participant.isSpeaking;
    return p;
}

bool VoiceParticipantPatch::applyTo(VoiceParticipant& p) const {
    // Every field is written; `|` keeps later ones from being skipped.
    return assign(p.displayName, displayName) | assign(p.avatarUrl, avatarUrl) | assign(p.isMuted, isMuted) |
           assign(p.isSpeaking, isSpeaking) | assign(p.isScreenSharing, isScreenSharing) |
           assign(p.screenShareLabel, screenShareLabel);
}

// The last entry for a user wins but keeps the place of the first: a, b, a2, where a2 repeats a's
// id, becomes a2, b.
QList<VoiceParticipant> normalizedParticipants(QList<VoiceParticipant> list) {
    QList<VoiceParticipant> result;
    QHash<QString, qsizetype> placeOf;
    for (VoiceParticipant& p : list) {
        if (p.userId.trimmed().isEmpty())
            continue;
        if (p.displayName.isEmpty())
            p.displayName = p.userId;
        const auto seen = placeOf.constFind(p.userId);
        if (seen != placeOf.cend()) {
            result[*seen] = std::move(p);
            continue;
        }
        // Stored before the append, while size() is still the index the new entry will get and p
        // has not been moved from.
        placeOf.insert(p.userId, result.size());
        result.append(std::move(p));
    }
    return result;
}

QList<VoiceParticipant> voiceParticipantsFromJson(const QJsonValue& list) {
    QList<VoiceParticipant> participants;
    for (const QJsonValue& entry : list.toArray()) {
        if (std::optional<VoiceParticipant> p = VoiceParticipant::fromServiceJson(entry))
            participants.append(std::move(*p));
    }
    return normalizedParticipants(std::move(participants));
}

// A listed channel without participants gets a key with an empty list, while an entry without a
// channel id is skipped.
QHash<QString, QList<VoiceParticipant>> voiceParticipantsByChannel(const QJsonValue& voiceState) {
    QHash<QString, QList<VoiceParticipant>> byChannel;
    for (const QJsonValue& value : voiceState.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString channelId = json::string(entry, "channelId"_L1);
        if (channelId.isEmpty())
            continue;
        // A channel listed twice keeps everyone from both entries.
        byChannel[channelId] = normalizedParticipants(
            byChannel.value(channelId) + voiceParticipantsFromJson(entry.value("participants"_L1)));
    }
    return byChannel;
}

} // namespace zephrin
