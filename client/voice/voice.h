#pragma once

#include "voice/voice_participant_list_model.h"
#include "voice/voice_store.h"

#include <QObject>

namespace zephrin {

class CommunityLoader;
class HubEventTable;

// Voice rooms: who is in which room, and (as it grows) the user's own voice session.
class Voice : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::VoiceStore* store READ store CONSTANT)
    // The session's live participant list.
    Q_PROPERTY(zephrin::VoiceParticipantListModel* participants READ participants CONSTANT)

public:
    struct Dependencies {
        CommunityLoader& communityLoader;
        HubEventTable& events;
    };

    explicit Voice(Dependencies deps, QObject* parent = nullptr);

    VoiceStore* store() const { return m_store; }
    VoiceParticipantListModel* participants() const { return m_participants; }
    void reset() { m_store->resetAll(); }

private:
    void registerEventHandlers(HubEventTable& events);
    void onVoiceState(const QJsonObject& payload, bool conversation);

    VoiceStore* m_store;
    VoiceParticipantListModel* m_participants;
};

} // namespace zephrin
