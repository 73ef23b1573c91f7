/*
 * Ties the voice parts together: hub events, community signals and view calls come in here, and
 * each ends in a change to the shared store or a request to the session. The constructor builds
 * the parts on one set of dependencies and hands the session lambdas for what it needs from
 * outside, such as the local user, a channel's server or a place to queue a leave. Joins and
 * leaves go through the session, whose toasts are passed on. After a restart, the stored resume
 * record decides whether a conversation is joined directly or a channel is reached by opening its
 * server first.
 */
#include "voice/voice.h"

#include "account/auth_store.h"
#include "community/community_events.h"
#include "community/community_loader.h"
#include "community/community_store.h"
#include "core/logging.h"
#include "hub/hub_event_table.h"
#include "i18n/i18n.h"
#include "voice/voice_resume_record.h"
#include "voice/voice_state_event.h"

#include <QPointer>

namespace zephrin {

using namespace Qt::StringLiterals;
using hubPayload::text;

// Members are initialised in the order the header declares them, and this list relies on it:
// m_deps comes first because the others read it, and m_network and m_pendingLeaves must exist
// before the pieces that capture them. Moving m_session above m_pendingLeaves in the header would
// hand the session an unset pointer.
Voice::Voice(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_store(new VoiceStore(this))
    , m_participants(new VoiceParticipantListModel(*m_store, this))
    , m_api(m_deps.api)
    , m_network(new NetworkReturn(this))
    , m_pendingLeaves(new PendingVoiceLeaves({m_deps.localStorage, m_deps.api, *m_network,
                                              [auth = &m_deps.auth] { return auth->userId(); },
                                              m_deps.leaveFlushSchedule},
                                             this))
    , m_session(new VoiceSession(
          {.api = m_api,
           .store = *m_store,
           .i18n = m_deps.i18n,
           .roomFactory = m_deps.roomFactory,
           .localUser = [this] { return localUser(); },
           .channelServer = [this](const QString& channelId) { return channelServer(channelId); },
           .isServerMuted = [this](const QString& serverId) { return isServerMuted(serverId); },
           .queuePendingLeave = [leaves = m_pendingLeaves](
                                    PendingLeave leave) { leaves->queuePendingLeave(std::move(leave)); },
           .hooks = sessionHooks()},
          this)) {
    // A server snapshot carries the rosters of its voice channels.
    connect(&m_deps.communityLoader, &CommunityLoader::voiceRostersLoaded, m_store,
            [store = m_store](const QStringList& channelIds, const QJsonArray& voiceState) {
                // The grouped hash has no key for a channel that voiceState does not list, so the
                // ids go along to name the channels the snapshot covers.
                store->setChannelParticipantsSnapshot(channelIds, voiceParticipantsByChannel(voiceState));
            });
    // Emitted while the server's channels are still in the store, so the owner can be found.
    connect(&m_deps.communityEvents, &CommunityEvents::serverRemoving, this, &Voice::onServerRemoving);
    connect(m_session, &VoiceSession::toastRequested, this, &Voice::toastRequested);
    // Handlers reach into m_store and m_session, so they are registered only once both exist.
    registerEventHandlers(m_deps.events);
    m_network->followSystem();
    m_pendingLeaves->start();
}

Voice::~Voice() = default;

// Runs inside the constructor's initialiser list, before m_session is set, so it may use only
// m_deps and m_pendingLeaves. The lambdas capture those targets rather than this.
VoiceSessionHooks Voice::sessionHooks() {
    VoiceSessionHooks hooks;
    hooks.writeResumeRecord = [storage = &m_deps.sessionStorage](const QString& scope, const QString& roomId,
                                                                 const QString& serverId) {
        voice_resume_record::write(*storage, {scope, roomId, serverId});
    };
    hooks.removeResumeRecord = [storage = &m_deps.sessionStorage] { voice_resume_record::remove(*storage); };
    hooks.flushPendingLeaves = [leaves = m_pendingLeaves] { leaves->flushPendingLeaves(); };
    return hooks;
}

// The handlers are registered without a context object that would end them with this Voice. Each
// one therefore tests a QPointer first, and an event that arrives after destruction does nothing.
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
    // The returned task is dropped; a QCoro task starts at once and runs on without its handle.
    events.on(u"VoiceChannelMoveRequested"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        if (self)
            self->onMoveRequested(text(payload, "fromChannelId"_L1), text(payload, "toChannelId"_L1));
    });
    events.on(u"ServerMuteStateChanged"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        const QString serverId = text(payload, "serverId"_L1);
        // A payload whose isMuted is absent or not a boolean counts as unmuted, because toBool()
        // falls back to false.
        if (self && !serverId.isEmpty())
            self->m_session->syncServerVoiceMuteState(serverId, payload.value("isMuted"_L1).toBool());
    });
    events.on(u"ConversationVoicePingReceived"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onPing(hubPayload::of(arguments));
    });
}

void Voice::onVoiceState(const QJsonObject& payload, bool conversation) {
    applyVoiceStateEvent(*m_store, payload, conversation);
}

// Takes the ids by value, since the coroutine outlives the event payload they were read from. With
// the user in channel A, a request from A to B joins B; the same request after he has moved to C
// returns without effect.
QCoro::Task<> Voice::onMoveRequested(QString fromChannelId, QString toChannelId) {
    // Only a move out of the room the user is in: a late one for a room he left is stale.
    if (toChannelId.isEmpty() || m_store->activeScope() != kChannelScope ||
        m_store->activeChannelId() != fromChannelId)
        co_return;
    QPointer self(this);
    // The move's own toast replaces the join's.
    const VoiceJoinOutcome outcome =
        co_await m_session->joinVoiceChannel(toChannelId, {.showFailureToast = false});
    // Voice may have been destroyed while the join was suspended, so self is tested before any
    // member is touched. Outcomes other than Failed raise no toast here.
    if (self && outcome == VoiceJoinOutcome::Failed)
        emit toastRequested(u"error"_s, m_deps.i18n.translate(u"signalr.voiceMoveFailed"_s));
}

// Ignores a ping without a conversation and the user's own ping. For others it starts a refresh of
// the participants without waiting for it, then shows the invitation; a name or label of blanks
// only is trimmed to empty and replaced by a translated default.
void Voice::onPing(const QJsonObject& payload) {
    const QString conversationId = text(payload, "conversationId"_L1);
    const QString actor = text(payload, "actorUserId"_L1);
    if (conversationId.isEmpty() || actor == m_deps.auth.userId())
        return;
    m_session->refreshConversationVoiceParticipants(conversationId);
    const QString actorName = text(payload, "actorDisplayName"_L1).trimmed();
    const QString label = text(payload, "conversationName"_L1).trimmed();
    emit toastRequested(
        u"info"_s,
        m_deps.i18n.translate(
            u"signalr.voicePingInvite"_s,
            {{u"actor"_s, actorName.isEmpty() ? m_deps.i18n.translate(u"common.unknown"_s) : actorName},
             {u"label"_s,
              label.isEmpty() ? m_deps.i18n.translate(u"signalr.voicePingDefaultLabel"_s) : label}}));
}

// Only a channel session can belong to the server, so a conversation call goes on. The owner is
// looked up through the store's channel lists, which must still hold the channel at this point.
void Voice::onServerRemoving(const QString& serverId) {
    if (m_store->activeScope() == kChannelScope && channelServer(m_store->activeChannelId()) == serverId)
        m_session->leaveVoiceChannel();
}

// Without a room factory nothing is sent. Otherwise the join runs on by itself and its result is
// not returned to the view.
void Voice::joinChannel(const QString& channelId) {
    if (available())
        m_session->joinVoiceChannel(channelId);
}

void Voice::joinConversation(const QString& conversationId) {
    if (available())
        m_session->joinConversationVoice(conversationId);
}

void Voice::leave() {
    m_session->leaveActiveVoiceSession();
}

// Makes the same call as leave() but hands the task back, so that sign-out can wait for it to
// finish before going on.
QCoro::Task<> Voice::leaveForSignOut() {
    return m_session->leaveActiveVoiceSession();
}

// True means the page has a destination, not that the room is connected: the conversation join is
// started and left running. A channel is not joined here but through selectChannel in
// resumeChannel(). Without a record or a room factory the answer is false and no target is called.
QCoro::Task<bool> Voice::resumeInterruptedSession(ResumeTargets targets) {
    const std::optional<VoiceResumeRecord> record = voice_resume_record::read(m_deps.sessionStorage);
    if (!record || !available())
        co_return false;
    qCInfo(lcVoice).noquote() << "resuming the voice session in" << record->scope << record->roomId;
    if (record->scope == kConversationScope) {
        // This callback may be left unset, which counts as a conversation that is not listed.
        if (!targets.openConversation || !targets.openConversation(record->roomId))
            co_return false;
        m_session->joinConversationVoice(record->roomId);
        co_return true;
    }
    co_return co_await resumeChannel(record->serverId, record->roomId, std::move(targets));
}

// For a channel record, openServer and selectChannel must both be set, as calling an empty
// std::function throws. A server that is no longer in the store ends the attempt before the page
// is moved.
QCoro::Task<bool> Voice::resumeChannel(QString serverId, QString channelId, ResumeTargets targets) {
    if (serverId.isEmpty() || !m_deps.community.server(serverId))
        co_return false;
    QPointer self(this);
    co_await targets.openServer(serverId);
    if (!self)
        co_return false;
    // The outcome of openServer is not consulted; what counts is whether the store now lists the
    // channel. One that was deleted, or is not a voice channel, is not selected.
    for (const ChannelRecord& channel : m_deps.community.channels(serverId)) {
        if (channel.id == channelId && channel.isVoice()) {
            targets.selectChannel(channelId);
            co_return true;
        }
    }
    co_return false;
}

// Scans the channels of each server in turn, as the id alone does not tell its owner. Returns an
// empty string for an empty id or a channel that no stored server lists.
QString Voice::channelServer(const QString& channelId) const {
    if (channelId.isEmpty())
        return {};
    for (const ServerRecord& server : m_deps.community.servers()) {
        for (const ChannelRecord& channel : m_deps.community.channels(server.id)) {
            if (channel.id == channelId)
                return server.id;
        }
    }
    return {};
}

// Answers false when the user is not in the stored member list, so an unknown state reads as not
// muted.
bool Voice::isServerMuted(const QString& serverId) const {
    const QString me = m_deps.auth.userId();
    for (const MemberRecord& member : m_deps.community.members(serverId)) {
        if (member.userId == me)
            return member.isMuted;
    }
    return false;
}

// Reads the auth store afresh on each call, so the session gets the current profile; absent fields
// become empty strings.
VoiceLocalUser Voice::localUser() const {
    const QJsonObject user = m_deps.auth.user();
    return {m_deps.auth.userId(), user.value("displayName"_L1).toString(),
            user.value("avatarUrl"_L1).toString()};
}

} // namespace zephrin
