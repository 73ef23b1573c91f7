#include "voice/voice.h"

#include "community/community_loader.h"
#include "hub/hub_event_table.h"
#include "voice/voice_state_event.h"

#include <QPointer>

namespace zephrin {

using namespace Qt::StringLiterals;
using hubPayload::text;

Voice::Voice(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_store(new VoiceStore(this))
    , m_participants(new VoiceParticipantListModel(*m_store, this)) {
    // A server snapshot carries the rosters of its voice channels.
    connect(&deps.communityLoader, &CommunityLoader::voiceRostersLoaded, m_store,
            [store = m_store](const QStringList& channelIds, const QJsonArray& voiceState) {
                store->setChannelParticipantsSnapshot(channelIds, voiceParticipantsByChannel(voiceState));
            });
    registerEventHandlers(deps.events);
}

void Voice::registerEventHandlers(HubEventTable& events) {
    QPointer self(this);
    events.on(u"VoiceStateChanged"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onVoiceState(hubPayload::of(arguments), false);
    });
    events.on(u"ConversationVoiceStateChanged"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onVoiceState(hubPayload::of(arguments), true);
    });
    events.on(u"UserProfileUpdated"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        const QString user = text(payload, "userId"_L1);
        if (self && !user.isEmpty())
            self->m_store->updateUserProfile(user, hubPayload::optionalText(payload, "displayName"_L1),
                                             hubPayload::clearableText(payload, "avatarUrl"_L1));
    });
}

void Voice::onVoiceState(const QJsonObject& payload, bool conversation) {
    applyVoiceStateEvent(*m_store, payload, conversation);
}

} // namespace zephrin
