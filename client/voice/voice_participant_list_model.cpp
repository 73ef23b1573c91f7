/*
 * Mirrors the voice store's participants as keyed rows: a change signal from the store rebuilds
 * the whole list, which goes to the base model in one call.
 */
#include "voice/voice_participant_list_model.h"

#include "voice/voice_store.h"

namespace zephrin {

VoiceParticipantListModel::VoiceParticipantListModel(const VoiceStore& store, QObject* parent)
    : KeyedListModel({"userId", "displayName", "avatarUrl", "isMuted", "isSpeaking", "isScreenSharing",
                      "screenShareLabel"},
                     parent)
    , m_store(store) {
    connect(&store, &VoiceStore::participantsChanged, this, &VoiceParticipantListModel::rebuild);
    rebuild();
}

void VoiceParticipantListModel::rebuild() {
    QList<Row> rows;
    rows.reserve(m_store.participants().size());
    for (const VoiceParticipant& p : m_store.participants()) {
        // The user id is both the row's key and its first value; the values follow the order of
        // the names given to the base constructor.
        rows.append({p.userId,
                     {p.userId, p.displayName, p.avatarUrl, p.isMuted, p.isSpeaking, p.isScreenSharing,
                      p.screenShareLabel}});
    }
    applyRows(std::move(rows));
}

} // namespace zephrin
