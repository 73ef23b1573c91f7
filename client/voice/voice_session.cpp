/*
 * Runs one voice session as a chain of coroutines: the service admits the user, a media room is
 * created and connected, the microphone is published and the participants go into the store. Room
 * events and speaking monitors then keep the store's entries up to date until a leave, a failed
 * join or the room's own end closes the session. An await can let another join or a leave run, so
 * a resumed join checks its ticket before it goes on. The store holds the active room, the mute
 * state and the participants, and features beside the session are reached through optional hooks.
 */
#include "voice/voice_session.h"

#include "core/logging.h"
#include "i18n/i18n.h"
#include "voice/speaking_monitor.h"
#include "voice/voice_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

const QString kInfo = u"info"_s;
const QString kError = u"error"_s;

// Only these two fields are set, so applying the patch leaves the name, the avatar and the screen
// share fields as they are.
VoiceParticipantPatch roomFlags(const RoomParticipant& participant) {
    return {.isMuted = !participant.isMicrophoneEnabled, .isSpeaking = participant.isSpeaking};
}

} // namespace

VoiceSession::VoiceSession(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // The monitors follow the mute of the entries they write.
    connect(&m_deps.store, &VoiceStore::participantsChanged, this, &VoiceSession::syncSpeakingMonitorMutes);
}

VoiceSession::~VoiceSession() = default;

void VoiceSession::toast(const QString& kind, const QString& key) {
    emit toastRequested(kind, m_deps.i18n.translate(key));
}

// --- join ---

QCoro::Task<VoiceJoinOutcome> VoiceSession::joinVoiceChannel(QString channelId, VoiceJoinOptions options) {
    return joinVoiceRoom(kChannelScope, channelId, u"voice.service.channelJoinFailed"_s, options);
}

QCoro::Task<VoiceJoinOutcome> VoiceSession::joinConversationVoice(QString conversationId,
                                                                  VoiceJoinOptions options) {
    return joinVoiceRoom(kConversationScope, conversationId, u"voice.service.conversationJoinFailed"_s,
                         options);
}

// The arguments are taken by value because the coroutine outlives the call: a reference could
// dangle once the first await has returned to the caller.
QCoro::Task<VoiceJoinOutcome> VoiceSession::joinVoiceRoom(QString scope, QString roomId, QString failureKey,
                                                          VoiceJoinOptions options) {
    VoiceStore& store = m_deps.store;
    // The store learns of the room only after the grant has arrived and a media room exists. A
    // second call for the same room made while it is connecting therefore ends here, but one made
    // while the grant is still pending starts a new join and supersedes the first.
    if (store.activeScope() == scope && store.activeRoomId() == roomId)
        co_return VoiceJoinOutcome::AlreadyInRoom;

    // The old epoch ends before the new ticket is drawn, so earlier joins find theirs stale and
    // this one stays current. The target is noted at once because a superseded join compares its
    // own room with it.
    m_joinEpoch.end();
    const FlowEpoch::Ticket ticket = m_joinEpoch.ticket();
    m_joinScope = scope;
    m_joinRoomId = roomId;

    // Calls leaveRoom rather than leaveActiveVoiceSession, which would end the ticket just drawn
    // and with it this join.
    if (m_room) {
        co_await leaveRoom(false);
        if (!ticket.current())
            co_return VoiceJoinOutcome::Superseded;
    }

    // Set after the old room has been left, since leaveRoom resets the connection state on its
    // way.
    store.setConnecting(true);
    store.setConnectionQuality(ConnectionQuality::Unknown);

    QCoro::Task<ApiOutcome<VoiceJoinGrant>> request = m_deps.api.join(scope, roomId);
    const ApiOutcome<VoiceJoinGrant> granted = co_await std::move(request);
    if (!ticket.current()) {
        // The turn was lost while the service was deciding. This join has created no media room
        // yet, so the admission is all there is to give back, and a refusal leaves nothing.
        if (granted)
            co_await giveBackIfAbandoned(scope, roomId);
        co_return VoiceJoinOutcome::Superseded;
    }
    if (!granted) {
        qCWarning(lcVoice).noquote() << "[voice] join failed:" << scope << roomId << "refused with status"
                                     << granted.error().status << granted.error().code();
        co_await failJoin(scope, roomId, nullptr, failureKey, options);
        co_return VoiceJoinOutcome::Failed;
    }
    const VoiceJoinGrant& grant = granted.value();

    const RoomOptions roomOptions{.dynacast = true, .audioMixing = true};
    // Deleted later: a room may end while it is still emitting.
    RoomPtr room(m_deps.roomFactory(roomOptions).release(), [](RoomClient* r) {
        if (r)
            r->deleteLater();
    });
    if (!room) {
        qCWarning(lcVoice).noquote() << "[voice] join failed:" << scope << roomId << "no media room";
        co_await failJoin(scope, roomId, nullptr, failureKey, options);
        co_return VoiceJoinOutcome::Failed;
    }
    // Made current before connecting, so that the handlers accept events raised during the
    // connect, and a leave or a newer join finds the room here and closes it.
    m_room = room;
    store.setSessionPublishCapabilities({grant.canPublishMicrophone, grant.canShareScreen});
    QString serverId;
    if (scope == kChannelScope) {
        store.setActiveChannel(roomId);
        serverId = m_deps.channelServer ? m_deps.channelServer(roomId) : QString();
        // A channel starts muted only if its server is known and has muted the user; without
        // either lookup it starts open.
        store.setMuted(!serverId.isEmpty() && m_deps.isServerMuted && m_deps.isServerMuted(serverId));
    } else {
        store.setActiveConversation(roomId);
        store.setMuted(false);
    }
    // Comes after both branches because it must override them: a conversation has just been set to
    // unmuted, yet without the right to publish the user has to be shown as muted.
    if (!grant.canPublishMicrophone)
        store.setMuted(true);
    store.setParticipants(grant.participants);
    // Subscribed before the connect below, so events raised while connecting are not missed.
    subscribe(*room);

    const RoomStatus connected = co_await room->connect(grant.url, grant.token);
    // Whoever took over has already left this room, leave request included.
    if (!ticket.current())
        co_return VoiceJoinOutcome::Superseded;
    if (!connected) {
        qCWarning(lcVoice).noquote() << "[voice] join failed:" << scope << roomId
                                     << "media room:" << connected.error().message;
        co_await failJoin(scope, roomId, room, failureKey, options);
        co_return VoiceJoinOutcome::Failed;
    }
    run(m_deps.hooks.writeResumeRecord, scope, roomId, serverId);

    enterRoom(room);
    if (grant.canPublishMicrophone) {
        // A microphone that fails does not fail the join: the user stays in the room muted, is
        // told so, and the outcome is still Joined.
        const bool published = co_await publishMicrophoneAtJoin(room, ticket);
        // False from the publish step can mean a lost turn or a failed microphone. This check
        // sorts out the lost turn first, so no mute or toast is applied to someone else's session.
        if (!ticket.current() || !isCurrent(room.get()))
            co_return VoiceJoinOutcome::Superseded;
        if (!published)
            muteLocalListenOnly(u"voice.service.joinMicFailed"_s);
    } else {
        muteLocalListenOnly(u"voice.service.joinNoSpeak"_s);
    }

    // People who are already there take the same path as later arrivals, which also tries to
    // attach their audio; no join sound is played for each of them.
    for (const RoomParticipant& participant : room->remoteParticipants())
        addRemoteParticipant(*room, participant);
    run(m_deps.hooks.recomputeScreenShares, *room);
    run(m_deps.hooks.playSound, VoiceSound::Join);
    store.setConnecting(false);
    co_return VoiceJoinOutcome::Joined;
}

void VoiceSession::enterRoom(const RoomPtr& room) {
    VoiceStore& store = m_deps.store;
    const RoomParticipant local = room->localParticipant();
    // This identity, taken from the room, is the key of the user's own store entry from here on:
    // the local monitor, the listen-only mute and the refreshes use it.
    m_localIdentity = local.identity;
    const VoiceLocalUser user = m_deps.localUser ? m_deps.localUser() : VoiceLocalUser();
    store.addParticipant(VoiceParticipant::fromRoom(local, user.avatarUrl));
    refreshParticipant(*room, local.identity);
    store.setConnectionQuality(local.connectionQuality);
    run(m_deps.hooks.recomputeScreenShares, *room);
}

QCoro::Task<bool> VoiceSession::publishMicrophoneAtJoin(RoomPtr room, FlowEpoch::Ticket ticket) {
    // Capture, publish and switch are three separate awaits, and the ticket and the room are
    // checked again after each.
    const RoomResult<LocalAudioTrackPtr> captured = co_await room->createMicrophoneTrack({});
    if (!ticket.current() || !isCurrent(room.get())) {
        // This track was never stored in m_microphone, so no release would find it; it has to be
        // stopped here or it would go on capturing.
        if (captured)
            captured.value()->stop();
        co_return false;
    }
    if (!captured) {
        qCInfo(lcVoice).noquote() << "[voice] microphone publish skipped:" << captured.error().message;
        co_return false;
    }
    // Stored before publishing, so a leave during the publish can stop the track through
    // releaseMicrophone. That is why the stale branch below simply returns.
    m_microphone = captured.value();
    const RoomStatus published = co_await room->publishMicrophone(m_microphone, {});
    if (!ticket.current() || !isCurrent(room.get()))
        co_return false;
    if (!published) {
        qCInfo(lcVoice).noquote() << "[voice] microphone publish skipped:" << published.error().message;
        // The published flag is still false here, so this stops the track without asking the room
        // to unpublish it.
        co_await releaseMicrophone(room);
        co_return false;
    }
    // Must be set before the next call, because syncMicrophone does nothing while it is false.
    m_microphonePublished = true;
    // Applies the mute state chosen before the track existed. A user who is server-muted but may
    // publish gets a published track that is switched off.
    co_await syncMicrophone(room);
    if (!ticket.current() || !isCurrent(room.get()))
        co_return false;
    // The entry is refreshed before the monitor starts, because a new monitor takes its initial
    // mute from that entry.
    refreshParticipant(*room, m_localIdentity);
    startLocalSpeakingMonitor(*room);
    co_return true;
}

void VoiceSession::muteLocalListenOnly(const QString& toastKey) {
    // The session's mute and the user's own entry are separate values in the store: syncMicrophone
    // reads the first, the participant list and the monitors the second. Both have to change.
    m_deps.store.setMuted(true);
    if (!m_localIdentity.isEmpty())
        m_deps.store.updateParticipant(m_localIdentity, {.isMuted = true, .isSpeaking = false});
    toast(kInfo, toastKey);
}

void VoiceSession::addRemoteParticipant(RoomClient& room, const RoomParticipant& participant) {
    m_deps.store.addParticipant(
        VoiceParticipant::fromRoom(participant, m_deps.store.knownAvatarUrl(participant.identity)));
    // The entry must exist with its current mute before audio is attached, since attaching a
    // microphone creates a monitor that reads it.
    refreshParticipant(room, participant.identity);
    // Either source may not be attachable yet. In that case nothing is recorded for it, and the
    // subscription event tries again later.
    attachRemoteAudio(room, participant.identity, TrackSource::Microphone);
    attachRemoteAudio(room, participant.identity, TrackSource::ScreenShareAudio);
}

QCoro::Task<> VoiceSession::failJoin(QString scope, QString roomId, RoomPtr room, QString failureKey,
                                     VoiceJoinOptions options) {
    stopLocalSpeakingMonitor();
    // Cleared first, so the room's own disconnected event finds it no longer current.
    m_room.reset();
    co_await closeRoom(room);
    run(m_deps.hooks.removeResumeRecord);
    if (options.showFailureToast)
        toast(kError, failureKey);
    m_deps.store.resetConnection();
    // Sent for every failed join, whether the service refused it, no media room could be made or
    // the connect failed.
    co_await sendLeave(scope, roomId);
}

// --- leave ---

QCoro::Task<> VoiceSession::leaveActiveVoiceSession(bool playSound) {
    // A join under way would otherwise land the user in a room after he left.
    abandonJoins();
    co_await leaveRoom(playSound);
}

void VoiceSession::abandonJoins() {
    m_joinEpoch.end();
    // With an empty target, giveBackIfAbandoned never matches, so a join ended by a leave gives
    // its admission back when the grant arrives late.
    m_joinScope.clear();
    m_joinRoomId.clear();
}

QCoro::Task<> VoiceSession::closeRoom(RoomPtr room) {
    // A null room is allowed: the local bookkeeping is still cleared, a captured track is stopped
    // and the hooks run. With a room, the microphone is unpublished before the disconnect, while
    // the connection can still carry the request.
    detachAllRemoteAudio(room.get());
    co_await releaseMicrophone(room);
    if (room)
        co_await room->disconnect();
    run(m_deps.hooks.tearDownNoiseSuppression);
    run(m_deps.hooks.resetMicrophonePreferences);
}

QCoro::Task<> VoiceSession::leaveRoom(bool playSound) {
    VoiceStore& store = m_deps.store;
    // Copied now because the store is reset before the leave request is sent, and the request
    // needs both values.
    const QString scope = store.activeScope();
    const QString roomId = store.activeRoomId();
    stopLocalSpeakingMonitor();

    // Taken before anything is awaited, so a join meanwhile does not leave it a second time and
    // its disconnected event finds it no longer current.
    const RoomPtr room = std::exchange(m_room, nullptr);
    // Without a media room there was nothing to hear or share, so neither the leave sound nor the
    // screen share hook runs.
    if (room) {
        if (playSound)
            run(m_deps.hooks.playSound, VoiceSound::Leave);
        run(m_deps.hooks.stopOwnScreenShare);
    }
    co_await closeRoom(room);
    run(m_deps.hooks.removeResumeRecord);
    // Idle before the leave request is answered: a join started meanwhile keeps its own state.
    store.resetConnection();
    // Empty when the user leaves while a first join is still waiting for its grant. That join then
    // sends the leave request itself through giveBackIfAbandoned.
    if (!scope.isEmpty() && !roomId.isEmpty())
        co_await sendLeave(scope, roomId);
    // Runs last, after sendLeave may have queued this very leave, and also when no room was
    // active.
    run(m_deps.hooks.flushPendingLeaves);
}

QCoro::Task<> VoiceSession::giveBackIfAbandoned(QString scope, QString roomId) {
    // A later join may be after this very room: then the admission is still wanted.
    if (m_joinScope != scope || m_joinRoomId != roomId)
        co_await sendLeave(scope, roomId);
}

QCoro::Task<> VoiceSession::sendLeave(QString scope, QString roomId) {
    QCoro::Task<ApiResult> request = m_deps.api.leave(scope, roomId);
    const ApiResult result = co_await std::move(request);
    // An undelivered leave is not reported to the caller: it is queued if there is a sink, and
    // otherwise only logged.
    if (result)
        co_return;
    qCInfo(lcVoice).noquote() << "voice leave of" << scope << roomId << "not delivered; queued";
    if (m_deps.queuePendingLeave)
        m_deps.queuePendingLeave(PendingLeave{scope, roomId});
}

// --- conversation rosters ---

QCoro::Task<> VoiceSession::refreshConversationVoiceParticipants(QString conversationId) {
    QCoro::Task<ApiOutcome<QList<VoiceParticipant>>> request =
        m_deps.api.conversationParticipants(conversationId);
    const ApiOutcome<QList<VoiceParticipant>> result = co_await std::move(request);
    VoiceStore::RosterMap roster;
    if (result)
        roster.insert(conversationId, result.value());
    // The conversation is named as covered even when the request failed. Its absence from the map
    // is what empties its roster.
    m_deps.store.setConversationParticipantsSnapshot({conversationId}, roster);
}

QCoro::Task<ApiResult> VoiceSession::pingConversationVoice(QString conversationId) {
    return m_deps.api.pingConversation(conversationId);
}

// --- room events ---

void VoiceSession::subscribe(RoomClient& room) {
    // The handlers keep a raw pointer, since a shared one held by the room's own connections would
    // keep the room alive. Each handler compares it with the current room before using it, so late
    // events from a room already left are dropped.
    RoomClient* const r = &room;
    QObject::connect(r, &RoomClient::participantConnected, this, [this, r](const RoomParticipant& p) {
        if (!isCurrent(r))
            return;
        addRemoteParticipant(*r, p);
        run(m_deps.hooks.recomputeScreenShares, *r);
        run(m_deps.hooks.playSound, VoiceSound::Join);
    });
    QObject::connect(r, &RoomClient::participantDisconnected, this, [this, r](const RoomParticipant& p) {
        if (!isCurrent(r))
            return;
        // Audio goes before the entry, so that no speaking monitor is left writing to a
        // participant who has been removed.
        detachRemoteAudio(*r, p.identity, TrackSource::Microphone);
        detachRemoteAudio(*r, p.identity, TrackSource::ScreenShareAudio);
        m_deps.store.removeParticipant(p.identity);
        run(m_deps.hooks.recomputeScreenShares, *r);
        run(m_deps.hooks.recomputeCameraTiles, *r);
        run(m_deps.hooks.playSound, VoiceSound::Leave);
    });
    QObject::connect(r, &RoomClient::activeSpeakersChanged, this, [this, r](const QStringList& speakers) {
        if (!isCurrent(r))
            return;
        // Walks a copy because updating an entry changes the store's list. Anyone not named counts
        // as silent: with speakers [a], entries a and b get true and false.
        for (const VoiceParticipant& p : QList(m_deps.store.participants()))
            m_deps.store.updateParticipant(p.userId, {.isSpeaking = speakers.contains(p.userId)});
    });
    QObject::connect(r, &RoomClient::participantSpeakingChanged, this, [this, r](const QString& identity) {
        if (isCurrent(r))
            refreshParticipant(*r, identity);
    });
    const auto onMuteChange = [this, r](const QString& identity, const TrackPublication& publication) {
        // The entry's mute flag follows the microphone alone, so muting a camera or shared audio
        // is ignored.
        if (isCurrent(r) && publication.isMicrophoneAudio())
            refreshParticipant(*r, identity);
    };
    QObject::connect(r, &RoomClient::trackMuted, this, onMuteChange);
    QObject::connect(r, &RoomClient::trackUnmuted, this, onMuteChange);
    QObject::connect(r, &RoomClient::connectionQualityChanged, this,
                     [this, r](const QString& identity, ConnectionQuality quality) {
                         // Quality is reported for everyone in the room, but the store keeps only
                         // the user's own.
                         if (isCurrent(r) && identity == r->localParticipant().identity)
                             m_deps.store.setConnectionQuality(quality);
                     });
    // Shared by local and remote publications. A microphone publication matches neither branch,
    // since it affects neither the shares nor the tiles.
    const auto recomputeFor = [this, r](const TrackPublication& publication) {
        if (!isCurrent(r))
            return;
        if (publication.source == TrackSource::ScreenShare ||
            publication.source == TrackSource::ScreenShareAudio)
            run(m_deps.hooks.recomputeScreenShares, *r);
        else if (publication.source == TrackSource::Camera)
            run(m_deps.hooks.recomputeCameraTiles, *r);
    };
    QObject::connect(r, &RoomClient::localTrackPublished, this, recomputeFor);
    QObject::connect(r, &RoomClient::localTrackUnpublished, this, recomputeFor);
    const auto remoteRecompute = [recomputeFor](const QString&, const TrackPublication& p) {
        recomputeFor(p);
    };
    QObject::connect(r, &RoomClient::trackPublished, this, remoteRecompute);
    QObject::connect(r, &RoomClient::trackUnpublished, this, remoteRecompute);
    // Audio subscriptions play or stop; every subscription change may change the shares and tiles.
    const auto onSubscription = [this, r, recomputeFor](bool subscribed) {
        // The outer lambda fixes the direction and returns the real handler, so both signals share
        // one body.
        return [this, r, recomputeFor, subscribed](const QString& identity, const TrackPublication& p) {
            if (!isCurrent(r))
                return;
            if (p.kind == TrackKind::Audio &&
                (p.source == TrackSource::Microphone || p.source == TrackSource::ScreenShareAudio)) {
                if (subscribed)
                    attachRemoteAudio(*r, identity, p.source);
                else
                    detachRemoteAudio(*r, identity, p.source);
            }
            // Reached by every kind of track: shared audio is attached and then recomputes the
            // shares, a camera only recomputes the tiles, and for a microphone this does nothing.
            recomputeFor(p);
        };
    };
    QObject::connect(r, &RoomClient::trackSubscribed, this, onSubscription(true));
    QObject::connect(r, &RoomClient::trackUnsubscribed, this, onSubscription(false));
    QObject::connect(r, &RoomClient::disconnected, this, [this, r] { onRoomDisconnected(r); });
}

void VoiceSession::onRoomDisconnected(RoomClient* room) {
    // A deliberate leave clears m_room before disconnecting, so its own event stops here. What
    // remains is an end nobody asked for. Unlike leaveRoom, this path sends no leave request,
    // plays no sound and keeps the resume record.
    if (!isCurrent(room))
        return;
    qCInfo(lcVoice) << "the media room ended by itself";
    // The room is mid-signal: it stays alive until its deferred deletion.
    const RoomPtr ended = std::exchange(m_room, nullptr);
    // Also reaches a join that is still finishing in this room: it finds its ticket stale and
    // returns Superseded.
    abandonJoins();
    stopLocalSpeakingMonitor();
    detachAllRemoteAudio(ended.get());
    forgetMicrophone();
    run(m_deps.hooks.tearDownNoiseSuppression);
    run(m_deps.hooks.resetMicrophonePreferences);
    m_deps.store.resetConnection();
}

void VoiceSession::refreshParticipant(RoomClient& room, const QString& identity) {
    // The local user is not among the remote ones, hence the second lookup. An identity the room
    // does not know leaves the store unchanged.
    std::optional<RoomParticipant> participant = room.remoteParticipant(identity);
    if (!participant && identity == room.localParticipant().identity)
        participant = room.localParticipant();
    if (participant)
        m_deps.store.updateParticipant(identity, roomFlags(*participant));
}

// --- remote audio ---

void VoiceSession::attachRemoteAudio(RoomClient& room, const QString& identity, TrackSource source) {
    // Returning here also skips the bookkeeping and the monitor, so while the user is deafened
    // newly arriving audio is neither attached nor watched.
    if (m_deps.store.isDeafened() || !room.attachRemoteAudio(identity, source))
        return;
    if (m_deps.hooks.participantVolume) {
        // Without a chosen volume the room's own setting is left alone.
        if (const std::optional<double> volume = m_deps.hooks.participantVolume(identity, source))
            room.setRemoteVolume(identity, source, *volume);
    }
    QList<TrackSource>& sources = m_attachedAudio[identity];
    // The same source can arrive twice, once when the participant is added and once by the
    // subscription event. It is listed once, and the monitor is started afresh.
    if (!sources.contains(source))
        sources.append(source);
    if (source == TrackSource::Microphone)
        startRemoteSpeakingMonitor(room, identity);
}

void VoiceSession::detachRemoteAudio(RoomClient& room, const QString& identity, TrackSource source) {
    room.detachRemoteAudio(identity, source);
    if (auto it = m_attachedAudio.find(identity); it != m_attachedAudio.end()) {
        it->removeAll(source);
        // Drops empty lists, so the map holds only people with something attached.
        if (it->isEmpty())
            m_attachedAudio.erase(it);
    }
    if (source == TrackSource::Microphone)
        stopRemoteSpeakingMonitor(identity);
}

void VoiceSession::detachAllRemoteAudio(RoomClient* room) {
    // Emptied before the room is called, so the loop walks a private copy that nothing else can
    // change.
    const QHash<QString, QList<TrackSource>> attached = std::exchange(m_attachedAudio, {});
    if (room) {
        for (auto it = attached.begin(); it != attached.end(); ++it) {
            for (TrackSource source : it.value())
                room->detachRemoteAudio(it.key(), source);
        }
    }
    while (!m_remoteSpeakingMonitors.empty())
        stopRemoteSpeakingMonitor(m_remoteSpeakingMonitors.begin()->first);
}

// --- speaking ---

std::unique_ptr<SpeakingMonitor> VoiceSession::makeSpeakingMonitor(const QString& identity) {
    auto monitor = std::make_unique<SpeakingMonitor>(m_deps.clock, [this, identity](bool speaking) {
        m_deps.store.updateParticipant(identity, {.isSpeaking = speaking});
    });
    const VoiceParticipant* entry = m_deps.store.participant(identity);
    // Seeded here because syncSpeakingMonitorMutes runs only on the next store change. Someone
    // without an entry counts as not muted.
    monitor->setMuted(entry && entry->isMuted);
    return monitor;
}

void VoiceSession::startLocalSpeakingMonitor(RoomClient& room) {
    stopLocalSpeakingMonitor();
    std::unique_ptr<SpeakingMonitor> monitor = makeSpeakingMonitor(m_localIdentity);
    const LocalAudioTrackPtr track = m_microphone;
    // A monitor that cannot tap the track is dropped when this function returns, and speaking is
    // then shown from the room's events alone.
    if (monitor->start([&](AudioFrameSink sink) { return room.tapLocalAudio(track, std::move(sink)); }))
        m_localSpeakingMonitor = std::move(monitor);
}

void VoiceSession::startRemoteSpeakingMonitor(RoomClient& room, const QString& identity) {
    stopRemoteSpeakingMonitor(identity);
    std::unique_ptr<SpeakingMonitor> monitor = makeSpeakingMonitor(identity);
    if (monitor->start([&](AudioFrameSink sink) {
            return room.tapRemoteAudio(identity, TrackSource::Microphone, std::move(sink));
        }))
        m_remoteSpeakingMonitors[identity] = std::move(monitor);
}

void VoiceSession::stopLocalSpeakingMonitor() {
    // The old monitor is destroyed within this condition, before the store is written, so it
    // cannot set the flag again after it has been cleared.
    if (!std::exchange(m_localSpeakingMonitor, nullptr))
        return;
    // The entry may already be gone, for instance after the store was reset.
    if (m_deps.store.participant(m_localIdentity))
        m_deps.store.updateParticipant(m_localIdentity, {.isSpeaking = false});
}

void VoiceSession::stopRemoteSpeakingMonitor(const QString& identity) {
    if (m_remoteSpeakingMonitors.erase(identity) == 0)
        return;
    if (m_deps.store.participant(identity))
        m_deps.store.updateParticipant(identity, {.isSpeaking = false});
}

void VoiceSession::syncSpeakingMonitorMutes() {
    const auto sync = [this](const QString& identity, SpeakingMonitor& monitor) {
        // Reads the participant's entry rather than the session's mute, so the local user and the
        // others are treated alike.
        const VoiceParticipant* entry = m_deps.store.participant(identity);
        monitor.setMuted(entry && entry->isMuted);
    };
    if (m_localSpeakingMonitor)
        sync(m_localIdentity, *m_localSpeakingMonitor);
    for (const auto& [identity, monitor] : m_remoteSpeakingMonitors)
        sync(identity, *monitor);
}

// --- microphone ---

QCoro::Task<> VoiceSession::syncMicrophone(RoomPtr room) {
    // A mute changed before the microphone is published is not lost: the join calls this again
    // once the flag is set, and the state is read then.
    if (!room || !m_microphonePublished)
        co_return;
    const VoiceStore& store = m_deps.store;
    // All three must allow it. A user who may speak and is not muted, but has deafened himself,
    // still gets a closed microphone.
    const bool open = store.canPublishMicrophone() && !store.isMuted() && !store.isDeafened();
    const RoomStatus status = co_await room->setMicrophoneEnabled(open);
    if (!status)
        qCInfo(lcVoice).noquote() << "the microphone could not be switched:" << status.error().message;
}

QCoro::Task<> VoiceSession::releaseMicrophone(RoomPtr room) {
    // Both members are taken before the await, so a second release that runs meanwhile finds
    // nothing and cannot unpublish twice. A track that was captured but never published is only
    // stopped.
    const LocalAudioTrackPtr track = std::exchange(m_microphone, nullptr);
    const bool published = std::exchange(m_microphonePublished, false);
    if (room && published)
        co_await room->unpublishMicrophone();
    if (track && !track->isStopped())
        track->stop();
}

void VoiceSession::forgetMicrophone() {
    const LocalAudioTrackPtr track = std::exchange(m_microphone, nullptr);
    m_microphonePublished = false;
    if (track && !track->isStopped())
        track->stop();
}

QCoro::Task<> VoiceSession::syncServerVoiceMuteState(QString serverId, bool muted) {
    VoiceStore& store = m_deps.store;
    // Applies only to a channel of that very server: in a channel of s1, a change for s2 is
    // ignored, as is any change during a conversation.
    if (!m_room || store.activeScope() != kChannelScope || serverId.isEmpty() || !m_deps.channelServer ||
        m_deps.channelServer(store.activeChannelId()) != serverId)
        co_return;
    if (muted) {
        store.setMuted(true);
        toast(kInfo, u"voice.service.serverMutedStillListening"_s);
    } else {
        // Lifting the server's mute does not open the microphone by itself: a user who had muted
        // himself, or who may not publish, stays muted.
        store.setMuted(store.manualMutePreference() || !store.canPublishMicrophone());
    }
    // The copy keeps the room alive across the await and lets the check below notice that the
    // session has moved on.
    const RoomPtr room = m_room;
    co_await syncMicrophone(room);
    if (isCurrent(room.get()))
        refreshParticipant(*room, m_localIdentity);
}

} // namespace zephrin
