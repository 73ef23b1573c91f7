/*
 * Turns one hub voice-state event into store changes: it reads the room and user ids, works out
 * whether the room is the session's own, then takes a joining or a removing path. Both paths write
 * the room's roster, and the live list only for the session's room.
 */
#include "voice/voice_state_event.h"

#include "hub/hub_event_table.h"
#include "voice/voice_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;
using hubPayload::text;

void applyVoiceStateEvent(VoiceStore& store, const QJsonObject& payload, bool conversation) {
    const QString roomId = text(payload, conversation ? "conversationId"_L1 : "channelId"_L1);
    const QString user = text(payload, "userId"_L1);
    if (roomId.isEmpty() || user.isEmpty())
        return;
    const QString scope = conversation ? QString(kConversationScope) : QString(kChannelScope);
    // Scope and id must both match, since channels and conversations are kept in separate maps.
    const bool sessionRoom = store.activeScope() == scope && store.activeRoomId() == roomId;
    if (text(payload, "action"_L1) == u"joined") {
        const std::optional<VoiceParticipant> participant = VoiceParticipant::fromServiceJson(payload);
        if (!participant)
            return;
        if (sessionRoom && store.participant(user)) {
            // Writes the live list and the room's roster alike.
            store.updateParticipant(
                user, {.displayName = participant->displayName, .avatarUrl = participant->avatarUrl});
            return;
        }
        if (conversation)
            store.upsertConversationParticipant(roomId, *participant);
        else
            store.upsertChannelParticipant(roomId, *participant);
        if (sessionRoom)
            store.addParticipant(*participant);
        return;
    }
    // Every action but "joined" ends here. For the session's room, removeParticipant then finds
    // the roster already without the user, so that roster is not announced twice.
    if (conversation)
        store.removeConversationParticipant(roomId, user);
    else
        store.removeChannelParticipant(roomId, user);
    if (sessionRoom)
        store.removeParticipant(user);
}

} // namespace zephrin
