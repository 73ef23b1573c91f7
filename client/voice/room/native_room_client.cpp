/*
 * Joins a voice room over one signalling connection and two media connections: the subscriber,
 * offered by the server, brings the other participants' audio, and the publisher, offered from
 * here, carries the microphone. Server messages enter through onResponse, which feeds the roster,
 * a connection or a waiting coroutine, and the roster's signals go out as the room's own.
 * Coroutines wait on shared values in Waits, which tearDown settles so that they end with the
 * room. connect has to succeed before publishMicrophone, and muting or replacing needs a published
 * microphone. The room can be destroyed during a co_await, so a QPointer is checked before members
 * are touched again.
 */
#include "voice/room/native_room_client.h"

#include "voice/room/media/local_track.h"
#include "voice/room/media/media_elements.h"
#include "voice/room/media/peer_connection.h"
#include "voice/room/native_microphone_track.h"
#include "voice/room/pending_value.h"
#include "voice/room/room_logging.h"
#include "voice/room/signal_url.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zephrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTransportTimeout = 15s;
// Bounds two separate waits: the server's answer to the publisher's offer and its reply to an
// add-track request. Publishing goes through both in turn, so it can take about 20 s before it
// fails, more if another negotiation is running first.
constexpr std::chrono::milliseconds kAnswerTimeout = 10s;

RoomError failed(const QString& message) {
    return {RoomError::Kind::Failed, message};
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Attachment and volume are stored under the same key but in separate hashes, so a chosen volume
// outlives a detach and can be set before the track exists.
QString key(const QString& identity, TrackSource source) {
    return identity + u'/' + trackSourceName(source);
}

// Device ids come from the system's device list; anything else would reach the pipeline text.
bool isPlainDeviceId(const QString& id) {
    static const QRegularExpression plain(u"^[A-Za-z0-9_.:@-]+$"_s);
    return plain.match(id).hasMatch();
}

} // namespace

// Stopping is final, as nothing in the class resets the flag, and the room refuses to publish a
// stopped handle. A published track is only disabled here; taking it out of the connection is the
// work of unpublishMicrophone. Once the room has cleared the pointer, only the flag changes.
void NativeMicrophoneTrack::stop() {
    m_stopped = true;
    if (m_published)
        m_published->setEnabled(false);
}

// What the coroutines wait on, filled in by onResponse and the connection state handlers. The
// values are shared pointers because a coroutine keeps its own copy across the co_await and reads
// it afterwards, when the room and this struct may already be destroyed.
struct NativeRoomClient::Waits {
    std::shared_ptr<PendingValue<bool>> subscriberReady;
    std::shared_ptr<PendingValue<QString>> publisherAnswer;
    QHash<QString, std::shared_ptr<PendingValue<RoomResult<livekit::TrackInfo>>>> published; // by cid
    std::shared_ptr<CompletionSignal> negotiation;

    // Every flow still waiting learns that the room is gone.
    void abandon() {
        if (subscriberReady)
            subscriberReady->settle(false);
        // An empty answer stands for "no answer": negotiatePublisher treats it like a timeout.
        if (publisherAnswer)
            publisherAnswer->settle(QString());
        for (const auto& pending : std::as_const(published))
            pending->settle(RoomError{RoomError::Kind::Aborted, u"the room closed"_s});
        published.clear();
    }
};

NativeRoomClient::NativeRoomClient(RoomOptions options, NativeRoomSettings settings, QObject* parent)
    : RoomClient(parent)
    , m_options(options)
    , m_settings(std::move(settings))
    , m_waits(std::make_unique<Waits>()) {
    // Signals are wired once for the life of the object. The connections are different:
    // openTransports makes them anew for each join and wires them there.
    QObject::connect(&m_signal, &SignalClient::responseReceived, this, &NativeRoomClient::onResponse);
    QObject::connect(&m_signal, &SignalClient::lost, this,
                     [this] { endConnection(RoomDisconnectReason::ConnectionLost); });
    // The roster speaks for the remote participants.
    QObject::connect(&m_roster, &RoomRoster::participantConnected, this, &RoomClient::participantConnected);
    QObject::connect(&m_roster, &RoomRoster::participantDisconnected, this,
                     &RoomClient::participantDisconnected);
    QObject::connect(&m_roster, &RoomRoster::trackPublished, this,
                     [this](const QString& identity, const TrackPublication& publication) {
                         emit trackPublished(identity, publication);
                         // Media may have come before the server told whose it is.
                         if (m_remoteMids.contains(publication.trackSid))
                             m_roster.setSubscribed(publication.trackSid, true);
                     });
    QObject::connect(&m_roster, &RoomRoster::trackUnpublished, this, &RoomClient::trackUnpublished);
    QObject::connect(&m_roster, &RoomRoster::trackMuted, this, &RoomClient::trackMuted);
    QObject::connect(&m_roster, &RoomRoster::trackUnmuted, this, &RoomClient::trackUnmuted);
    QObject::connect(&m_roster, &RoomRoster::trackSubscribed, this, &RoomClient::trackSubscribed);
    QObject::connect(&m_roster, &RoomRoster::trackUnsubscribed, this, &RoomClient::trackUnsubscribed);
    QObject::connect(&m_roster, &RoomRoster::participantSpeakingChanged, this,
                     &RoomClient::participantSpeakingChanged);
    QObject::connect(&m_roster, &RoomRoster::activeSpeakersChanged, this, &RoomClient::activeSpeakersChanged);
    QObject::connect(&m_roster, &RoomRoster::connectionQualityChanged, this,
                     &RoomClient::connectionQualityChanged);
}

// Ends the waits and closes the connections without emitting disconnected; coroutines that resume
// later find their QPointer null and leave the members alone.
NativeRoomClient::~NativeRoomClient() {
    tearDown();
}

// The list of missing elements is shared by all rooms this factory makes. The optional tells "not
// looked yet" from "looked and found nothing missing", so an empty list also counts as a result
// and the search is not repeated. A room is returned even when elements are missing; its connect
// then fails with their names.
RoomClientFactory NativeRoomClient::factory(NativeRoomSettings settings) {
    // Whether this machine has every element a room uses, learnt at the first join.
    auto missing = std::make_shared<std::optional<QStringList>>();
    return [settings, missing](const RoomOptions& options) -> std::unique_ptr<RoomClient> {
        if (!*missing) {
            *missing = missingMediaElements();
            if (!(*missing)->isEmpty())
                qCWarning(lcRoom) << "voice rooms cannot work here: GStreamer elements missing:" << **missing;
        }
        auto room = std::make_unique<NativeRoomClient>(options, settings);
        room->m_missingElements = **missing;
        return room;
    };
}

// --- connecting ---

QCoro::Task<RoomStatus> NativeRoomClient::connect(QUrl url, QString token) {
    // A second call is refused while a join is still running, since both would share the same
    // signalling client, roster and waits.
    if (m_connected || m_connecting)
        co_return failed(u"the room is already connected"_s);
    if (!m_missingElements.isEmpty())
        co_return failed(u"GStreamer elements missing: "_s + m_missingElements.join(u", "_s));
    const auto address = signalUrl(url, {.token = token}, m_settings.allowPlainLoopback);
    if (!address)
        co_return failed(address.error());
    // ICE gathers on loopback only when asked to: a room server on this machine needs it.
    m_localAddresses = m_settings.localAddresses;
    if (m_localAddresses.isEmpty() && isLoopbackHost(url.host()))
        m_localAddresses = {u"127.0.0.1"_s};
    QPointer self(this);
    // Also serves as the cancel flag: tearDown clears it, so a join that resumes and finds it
    // false knows that it was ended meanwhile and must not go on to build connections.
    m_connecting = true;
    const RoomResult<livekit::JoinResponse> joined = co_await m_signal.connect(address.value());
    if (!self)
        co_return RoomError{RoomError::Kind::Aborted, u"the room is gone"_s};
    if (!m_connecting)
        co_return RoomError{RoomError::Kind::Aborted, u"disconnected while joining"_s};
    if (!joined) {
        m_connecting = false;
        co_return joined.error();
    }
    m_roster.reset(joined.value());
    m_local = {.identity = text(joined.value().participant().identity()),
               .name = text(joined.value().participant().name())};
    // Has to exist before openTransports, whose state handlers settle it.
    m_waits->subscriberReady = std::make_shared<PendingValue<bool>>();
    if (const RoomStatus opened = openTransports(joined.value()); !opened) {
        // openTransports may fail after both connections are stored, for example on the data
        // channels, so the whole state is undone here and a later connect starts afresh.
        tearDown();
        co_return opened.error();
    }

    // In the room once the connection that brings the others is up; the server offers it at once.
    const std::shared_ptr<PendingValue<bool>> subscriberReady = m_waits->subscriberReady;
    co_await waitFor(subscriberReady, kTransportTimeout);
    const std::optional<bool> ready = subscriberReady->value;
    if (!self)
        co_return RoomError{RoomError::Kind::Aborted, u"the room is gone"_s};
    if (!m_connecting) // disconnect() came first
        co_return RoomError{RoomError::Kind::Aborted, u"disconnected while joining"_s};
    // Three outcomes are told apart: true means connected, false means that the connection
    // reported failure, and no value means that 15 s passed.
    if (!ready || !*ready) {
        // The leave request has to go out before tearDown, which closes the signalling connection.
        m_signal.leave();
        tearDown();
        if (ready)
            co_return failed(u"the media connection failed"_s);
        co_return failed(u"the media connection did not open in time"_s);
    }
    m_connecting = false;
    m_connected = true;
    qCInfo(lcRoom).noquote() << "in room" << text(joined.value().room().name()) << "as" << m_local.identity;
    co_return RoomStatus{};
}

// Builds both connections from one setup: the subscriber gets the playback settings, then these
// are replaced before the publisher is made. On an error the caller has to call tearDown, as the
// members may already be set.
RoomStatus NativeRoomClient::openTransports(const livekit::JoinResponse& join) {
    PeerConnectionSetup setup;
    for (const livekit::ICEServer& server : join.ice_servers()) {
        IceServer ice{.username = text(server.username()), .credential = text(server.credential())};
        for (const std::string& url : server.urls())
            ice.urls.append(text(url));
        setup.iceServers.append(ice);
    }
    setup.localAddresses = m_localAddresses;
    setup.playbackSink = m_settings.playbackSink;
    setup.playbackFrames = m_settings.playbackFrames;
    auto subscriber = PeerConnection::create(setup);
    if (!subscriber)
        return failed(u"no subscriber connection: "_s + subscriber.error().message);
    setup.playbackFrames = {};
    setup.playbackSink = u"fakesink"_s; // it receives nothing
    auto publisher = PeerConnection::create(setup);
    if (!publisher)
        return failed(u"no publisher connection: "_s + publisher.error().message);
    // Stored only once both exist, so a failed create leaves neither member set and the local one
    // is freed on return.
    m_subscriber = std::move(subscriber).value();
    m_publisher = std::move(publisher).value();
    // The room server expects both channels in the publisher's first offer.
    if (!m_publisher->createDataChannel({.label = u"_reliable"_s}) ||
        !m_publisher->createDataChannel({.label = u"_lossy"_s, .maxRetransmits = 0}))
        return failed(u"no data channels"_s);

    // The handlers below use this as their context object, which lets tearDown cut them all with
    // one disconnect per connection.
    PeerConnection* sub = m_subscriber.get();
    QObject::connect(sub, &PeerConnection::localIceCandidate, this,
                     [this](const IceCandidate& c) { sendCandidate(c, livekit::SUBSCRIBER); });
    QObject::connect(m_publisher.get(), &PeerConnection::localIceCandidate, this,
                     [this](const IceCandidate& c) { sendCandidate(c, livekit::PUBLISHER); });
    QObject::connect(sub, &PeerConnection::remoteAudioTrackAdded, this,
                     [this](const RemoteAudioTrack& track) { onRemoteAudio(track, true); });
    QObject::connect(sub, &PeerConnection::remoteAudioTrackRemoved, this,
                     [this](const RemoteAudioTrack& track) { onRemoteAudio(track, false); });
    // The subscriber is primary: its Connected state completes the join. A failure means different
    // things by phase. While joining, a failed subscriber settles the wait with false, so connect
    // reports it, and a failed publisher is ignored. Once in the room, the failure of either one
    // ends the session as ConnectionLost.
    const auto watch = [this](PeerConnection* connection, bool primary) {
        QObject::connect(connection, &PeerConnection::connectionStateChanged, this,
                         [this, primary](PeerConnectionState state) {
                             if (primary && state == PeerConnectionState::Connected &&
                                 m_waits->subscriberReady)
                                 m_waits->subscriberReady->settle(true);
                             if (state != PeerConnectionState::Failed)
                                 return;
                             if (m_connecting && primary && m_waits->subscriberReady) {
                                 m_waits->subscriberReady->settle(false);
                                 return;
                             }
                             if (m_connected) {
                                 qCWarning(lcRoom) << "media connection failed";
                                 endConnection(RoomDisconnectReason::ConnectionLost);
                             }
                         });
        QObject::connect(connection, &PeerConnection::mediaFailed, this,
                         [](const QString& message) { qCWarning(lcRoom).noquote() << "media:" << message; });
    };
    watch(sub, true);
    watch(m_publisher.get(), false);
    return RoomStatus{};
}

// --- signalling ---

void NativeRoomClient::onResponse(const livekit::SignalResponse& response) {
    switch (response.message_case()) {
    case livekit::SignalResponse::kOffer:
        // Starts a coroutine that is not awaited, so later messages can be handled while the
        // answer is still being made.
        answerSubscriber(text(response.offer().sdp()));
        break;
    case livekit::SignalResponse::kAnswer:
        if (m_waits->publisherAnswer)
            m_waits->publisherAnswer->settle(text(response.answer().sdp()));
        break;
    case livekit::SignalResponse::kTrickle:
        addRemoteCandidate(response.trickle());
        break;
    case livekit::SignalResponse::kUpdate:
        m_roster.apply(response.update());
        break;
    case livekit::SignalResponse::kTrackPublished: {
        // take removes the entry, so each publish is settled by one reply. A cid nobody waits for,
        // such as one that timed out, yields a null pointer and is ignored.
        const auto pending = m_waits->published.take(text(response.track_published().cid()));
        if (pending)
            pending->settle(response.track_published().track());
        break;
    }
    case livekit::SignalResponse::kRequestResponse: {
        // A refused request; the only one we wait on is a publish.
        const livekit::RequestResponse& refusal = response.request_response();
        if (refusal.reason() == livekit::RequestResponse::OK)
            break;
        qCWarning(lcRoom).noquote() << "the room server refused a request:" << text(refusal.message());
        // The refusal is not matched to a particular request here, so every publish still waiting
        // fails with its message.
        for (const auto& pending : std::as_const(m_waits->published))
            pending->settle(failed(u"the room server refused the track: "_s + text(refusal.message())));
        m_waits->published.clear();
        break;
    }
    case livekit::SignalResponse::kSpeakersChanged:
        m_roster.apply(response.speakers_changed());
        break;
    case livekit::SignalResponse::kConnectionQuality:
        m_roster.apply(response.connection_quality());
        break;
    case livekit::SignalResponse::kLeave:
        qCInfo(lcRoom) << "the room server ended the session, reason" << int(response.leave().reason());
        endConnection(RoomDisconnectReason::ClosedByServer);
        break;
    case livekit::SignalResponse::kRefreshToken:
        // Kept for a rejoin; the current connection needs no new token.
        m_token = text(response.refresh_token());
        break;
    default:
        break;
    }
}

// Answers one offer in the order WebRTC needs: remote description, answer, local description, then
// the reply to the server. The connection can vanish at each co_await, hence the repeated checks.
// If any step fails no answer is sent, and during a join that shows up as the transport timeout or
// a failed connection.
QCoro::Task<> NativeRoomClient::answerSubscriber(QString sdp) {
    QPointer self(this);
    QPointer<PeerConnection> subscriber = m_subscriber.get();
    if (!subscriber)
        co_return;
    const SessionDescription offer{SdpType::Offer, sdp};
    const MediaStatus remote = co_await subscriber->setRemoteDescription(offer);
    if (!subscriber)
        co_return;
    if (!remote) {
        qCWarning(lcRoom).noquote() << "unusable offer:" << remote.error().message;
        co_return;
    }
    const MediaResult<SessionDescription> answer = co_await subscriber->createAnswer();
    if (!subscriber || !answer)
        co_return;
    const MediaStatus local = co_await subscriber->setLocalDescription(answer.value());
    if (!self || !subscriber || !local)
        co_return;
    livekit::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(answer.value().sdp.toStdString());
    m_signal.send(request);
}

// Runs one offer and answer round for the publisher, called after its tracks change. Rounds are
// queued through m_waits->negotiation: the slot is taken before the first media step and freed by
// finish, so every exit after that has to go through finish or later callers would wait forever.
QCoro::Task<RoomStatus> NativeRoomClient::negotiatePublisher() {
    QPointer self(this);
    // One offer at a time: an answer does not say which offer it answers.
    while (m_waits->negotiation) {
        // The copy keeps the signal object alive while waiting on it. The loop, rather than a
        // single check, matters with several waiters: one completion wakes them all, the first
        // takes the slot, and the others must wait for that one.
        const std::shared_ptr<CompletionSignal> running = m_waits->negotiation;
        co_await qCoro(running.get(), &CompletionSignal::completed);
        if (!self)
            co_return RoomError{RoomError::Kind::Aborted, u"the room is gone"_s};
    }
    const auto done = std::make_shared<CompletionSignal>();
    m_waits->negotiation = done;
    // Frees the slot before completing the signal, so that a woken caller finds it empty and can
    // go ahead. When the room is gone the members are left alone, but the signal still completes
    // to release the waiters.
    const auto finish = [&](RoomStatus status) {
        if (self && m_waits->negotiation == done)
            m_waits->negotiation.reset();
        done->complete();
        return status;
    };

    QPointer<PeerConnection> publisher = m_publisher.get();
    if (!publisher)
        co_return finish(notConnected());
    const MediaResult<SessionDescription> offer = co_await publisher->createOffer();
    if (!publisher || !offer)
        co_return finish(failed(offer ? u"the room closed"_s : offer.error().message));
    const MediaStatus local = co_await publisher->setLocalDescription(offer.value());
    if (!publisher || !local)
        co_return finish(failed(local ? u"the room closed"_s : local.error().message));
    // A fresh value for each round, in place before the offer is sent, so that the reply finds it
    // and an earlier round's result cannot be read as this one's.
    m_waits->publisherAnswer = std::make_shared<PendingValue<QString>>();
    const auto answerWait = m_waits->publisherAnswer;
    livekit::SignalRequest request;
    request.mutable_offer()->set_type("offer");
    request.mutable_offer()->set_sdp(offer.value().sdp.toStdString());
    if (!m_signal.send(request))
        co_return finish(notConnected());
    co_await waitFor(answerWait, kAnswerTimeout);
    const std::optional<QString> answer = answerWait->value;
    if (!publisher || !answer || answer->isEmpty())
        co_return finish(failed(u"no answer to the publisher's offer"_s));
    const SessionDescription description{SdpType::Answer, *answer};
    const MediaStatus remote = co_await publisher->setRemoteDescription(description);
    if (!remote)
        co_return finish(failed(remote.error().message));
    co_return finish(RoomStatus{});
}

// Packs the candidate as the JSON object that the signalling protocol carries. An empty mid or a
// negative line index is written as null, not as a value: a candidate with index -1 and mid "0"
// gives sdpMLineIndex null and sdpMid "0".
void NativeRoomClient::sendCandidate(const IceCandidate& candidate, livekit::SignalTarget target) {
    QJsonObject init{{u"candidate"_s, candidate.candidate}};
    init.insert(u"sdpMid"_s, candidate.sdpMid.isEmpty() ? QJsonValue() : QJsonValue(candidate.sdpMid));
    init.insert(u"sdpMLineIndex"_s,
                candidate.sdpMLineIndex < 0 ? QJsonValue() : QJsonValue(candidate.sdpMLineIndex));
    livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(
        QJsonDocument(init).toJson(QJsonDocument::Compact).toStdString());
    request.mutable_trickle()->set_target(target);
    m_signal.send(request);
}

void NativeRoomClient::addRemoteCandidate(const livekit::TrickleRequest& trickle) {
    // The reverse of sendCandidate: a null or absent index becomes -1 and a null mid becomes an
    // empty string. Text that is not a JSON object gives an empty candidate, which is still handed
    // to the connection.
    const QJsonObject init =
        QJsonDocument::fromJson(QByteArray::fromStdString(trickle.candidateinit())).object();
    const IceCandidate candidate{.candidate = init.value(u"candidate"_s).toString(),
                                 .sdpMLineIndex = init.value(u"sdpMLineIndex"_s).toInt(-1),
                                 .sdpMid = init.value(u"sdpMid"_s).toString()};
    // Any target other than SUBSCRIBER goes to the publisher. A candidate that comes while there
    // is no connection is dropped.
    PeerConnection* connection =
        trickle.target() == livekit::SUBSCRIBER ? m_subscriber.get() : m_publisher.get();
    if (!connection)
        return;
    if (const MediaStatus added = connection->addIceCandidate(candidate); !added)
        qCWarning(lcRoom).noquote() << "a candidate from the room server was refused:"
                                    << added.error().message;
}

// --- remote audio ---

void NativeRoomClient::onRemoteAudio(const RemoteAudioTrack& track, bool added) {
    // The track id of the incoming media is used as the server's track sid, which is what links a
    // media section to a publication in the roster.
    const QString trackSid = track.trackId;
    if (trackSid.isEmpty())
        return;
    if (!added) {
        m_remoteMids.remove(trackSid);
        m_roster.setSubscribed(trackSid, false);
        return;
    }
    // Order matters: the mid is recorded and the volume set to 0 before the roster is told. A
    // listener may attach the audio as soon as it hears of the subscription; that needs the mid,
    // and a later mute would silence it again.
    m_remoteMids.insert(trackSid, track.mid);
    // Heard only once the session attaches it.
    if (m_subscriber)
        m_subscriber->setRemoteVolume(track.mid, 0);
    m_roster.setSubscribed(trackSid, true);
}

// Goes from identity and source to a track sid through the roster, then to a mid through
// m_remoteMids. The first audio publication of that source decides; if its media has not come yet
// the result is empty, which callers take as "nothing to act on".
QString NativeRoomClient::remoteMid(const QString& identity, TrackSource source) const {
    const std::optional<RoomParticipant> participant = m_roster.remote(identity);
    if (!participant)
        return {};
    for (const TrackPublication& publication : participant->publications) {
        if (publication.kind == TrackKind::Audio && publication.source == source)
            return m_remoteMids.value(publication.trackSid);
    }
    return {};
}

// Returns false when the media is not there yet, and remembers nothing in that case, so the caller
// has to attach again once the track is subscribed.
bool NativeRoomClient::attachRemoteAudio(const QString& identity, TrackSource source) {
    if (remoteMid(identity, source).isEmpty())
        return false;
    // Only the presence of the key counts; the stored value is not read.
    m_attached.insert(key(identity, source), true);
    applyVolume(identity, source);
    return true;
}

void NativeRoomClient::detachRemoteAudio(const QString& identity, TrackSource source) {
    m_attached.remove(key(identity, source));
    applyVolume(identity, source);
}

void NativeRoomClient::setRemoteVolume(const QString& identity, TrackSource source, double volume) {
    // Kept even when the participant is absent or detached. A request for 3.0 is stored as 2.0 and
    // one for -1 as 0.
    m_volumes.insert(key(identity, source), std::clamp(volume, 0.0, 2.0));
    applyVolume(identity, source);
}

// The one place that works out what is heard, called after each change of attachment or volume.
// With a volume of 0.5 set, a detached track gets 0.0 and an attached one 0.5; attached with no
// volume chosen, it gets 1.0.
void NativeRoomClient::applyVolume(const QString& identity, TrackSource source) {
    const QString mid = remoteMid(identity, source);
    if (mid.isEmpty() || !m_subscriber)
        return;
    const QString k = key(identity, source);
    m_subscriber->setRemoteVolume(mid, m_attached.contains(k) ? m_volumes.value(k, 1.0) : 0.0);
}

std::unique_ptr<AudioLevelTap> NativeRoomClient::tapRemoteAudio(const QString& identity, TrackSource source,
                                                                AudioFrameSink sink) {
    const QString mid = remoteMid(identity, source);
    if (mid.isEmpty() || !m_subscriber)
        return nullptr;
    return m_subscriber->tapRemoteAudio(mid, std::move(sink));
}

// --- the microphone ---

QCoro::Task<RoomResult<LocalAudioTrackPtr>>
NativeRoomClient::createMicrophoneTrack(MicrophoneConstraints constraints) {
    // A source from the settings wins over the requested device, whose id is then neither used nor
    // checked. The source is not opened here; that is left to publishing, so a device that does
    // not work shows up there.
    QString source = m_settings.microphoneSource;
    if (source.isEmpty()) {
        if (!constraints.deviceId.isEmpty() && !isPlainDeviceId(constraints.deviceId))
            co_return failed(u"not a device id"_s);
        source = constraints.deviceId.isEmpty() ? u"pulsesrc"_s
                                                : u"pulsesrc device=%1"_s.arg(constraints.deviceId);
    }
    co_return LocalAudioTrackPtr(std::make_shared<NativeMicrophoneTrack>(source));
}

// Publishing has three stages: add the track to the publisher connection, announce it and wait for
// the server's track sid, then negotiate so that media can flow. A failure in a later stage takes
// back the earlier ones.
QCoro::Task<RoomStatus> NativeRoomClient::publishMicrophone(LocalAudioTrackPtr track,
                                                            MicrophonePublishOptions options) {
    if (!m_connected || !m_publisher)
        co_return notConnected();
    if (m_microphone)
        co_return failed(u"a microphone is already published"_s);
    const auto microphone = std::dynamic_pointer_cast<NativeMicrophoneTrack>(track);
    if (!microphone || microphone->isStopped())
        co_return failed(u"not a live microphone of this room"_s);
    MediaResult<LocalTrack*> added =
        m_publisher->addLocalTrack({.kind = MediaKind::Audio, .source = microphone->source()});
    if (!added)
        co_return failed(u"the microphone does not start: "_s + added.error().message);
    LocalTrack* local = added.value();
    const QString cid = local->trackId();

    QPointer self(this);
    const auto published = std::make_shared<PendingValue<RoomResult<livekit::TrackInfo>>>();
    // Registered under the cid before the request is sent, because onResponse finds the waiting
    // publish by the cid that the server sends back.
    m_waits->published.insert(cid, published);
    livekit::SignalRequest request;
    livekit::AddTrackRequest* add = request.mutable_add_track();
    add->set_cid(cid.toStdString());
    add->set_name(options.name.toStdString());
    add->set_type(livekit::AUDIO);
    add->set_source(livekit::MICROPHONE);
    // The protocol's flag has the opposite sense: dtx true is sent as disable_dtx false.
    add->set_disable_dtx(!options.dtx);
    m_signal.send(request);
    co_await waitFor(published, kAnswerTimeout);
    const std::optional<RoomResult<livekit::TrackInfo>> answer = published->value;
    if (!self)
        co_return RoomError{RoomError::Kind::Aborted, u"the room is gone"_s};
    // No value means a timeout; a value holding an error means that the server refused or the room
    // closed. The entry is removed so that a late reply finds nobody, and the track is removed if
    // the publisher still exists.
    if (!answer || !*answer) {
        m_waits->published.remove(cid);
        if (m_publisher)
            m_publisher->removeLocalTrack(local);
        if (answer)
            co_return answer->error();
        co_return failed(u"the room server did not take the microphone"_s);
    }
    // Set before negotiating, so that the microphone can be muted, tapped or unpublished while the
    // offer is under way, and so that unpublishMicrophone has something to undo if the offer
    // fails.
    m_microphone =
        Published{.cid = cid, .trackSid = text(answer->value().sid()), .track = local, .handle = microphone};
    microphone->setPublishedTrack(local);
    const RoomStatus negotiated = co_await negotiatePublisher();
    if (!self)
        co_return RoomError{RoomError::Kind::Aborted, u"the room is gone"_s};
    if (!negotiated) {
        co_await unpublishMicrophone();
        co_return negotiated.error();
    }
    emit localTrackPublished(microphonePublication());
    co_return RoomStatus{};
}

// Swaps the capture source inside the existing track, so the sid stays the same and no new offer
// is made. The source is replaced first: if that fails, the old handle is still the published one.
QCoro::Task<RoomStatus> NativeRoomClient::replaceMicrophoneTrack(LocalAudioTrackPtr track) {
    const auto microphone = std::dynamic_pointer_cast<NativeMicrophoneTrack>(track);
    if (!m_microphone)
        co_return notConnected();
    if (!microphone || microphone->isStopped())
        co_return failed(u"not a live microphone of this room"_s);
    if (const MediaStatus replaced = m_microphone->track->replaceSource(microphone->source()); !replaced)
        co_return failed(replaced.error().message);
    // Cleared on the old handle before it is set on the new one, which also gives the right result
    // when both are the same object.
    m_microphone->handle->setPublishedTrack(nullptr);
    m_microphone->handle = microphone;
    microphone->setPublishedTrack(m_microphone->track);
    // Carries the mute over to the new source: with muted true, the track is set to disabled.
    m_microphone->track->setEnabled(!m_microphone->muted);
    co_return RoomStatus{};
}

QCoro::Task<RoomStatus> NativeRoomClient::setMicrophoneEnabled(bool enabled) {
    if (!m_microphone)
        co_return notConnected();
    // Applied even if the mute state does not change, while the request and signal below are sent
    // only on a change. Disabling twice sends one mute request and emits trackMuted once; the
    // second call returns after this step.
    m_microphone->track->setEnabled(enabled);
    if (m_microphone->muted == !enabled)
        co_return RoomStatus{};
    m_microphone->muted = !enabled;
    livekit::SignalRequest request;
    request.mutable_mute()->set_sid(m_microphone->trackSid.toStdString());
    request.mutable_mute()->set_muted(!enabled);
    m_signal.send(request);
    const TrackPublication publication = microphonePublication();
    emit(enabled ? trackUnmuted(m_local.identity, publication) : trackMuted(m_local.identity, publication));
    co_return RoomStatus{};
}

QCoro::Task<RoomStatus> NativeRoomClient::unpublishMicrophone() {
    if (!m_microphone)
        co_return RoomStatus{};
    // The publication has to be captured before the next step empties m_microphone, from which it
    // is built.
    const TrackPublication publication = microphonePublication();
    // Emptied before any signal or co_await, so that code running in between sees no published
    // microphone and a second unpublish returns at once.
    const Published microphone = *std::exchange(m_microphone, std::nullopt);
    // Unlinked before stop and before the track is removed, so the handle, which others may still
    // hold, does not keep a pointer to a removed track.
    microphone.handle->setPublishedTrack(nullptr);
    microphone.handle->stop();
    if (!m_publisher)
        co_return RoomStatus{};
    m_publisher->removeLocalTrack(microphone.track);
    emit localTrackUnpublished(publication);
    // The server learns it from the offer whose section no longer sends.
    co_return co_await negotiatePublisher();
}

std::unique_ptr<AudioLevelTap> NativeRoomClient::tapLocalAudio(const LocalAudioTrackPtr& track,
                                                               AudioFrameSink sink) {
    const auto microphone = std::dynamic_pointer_cast<NativeMicrophoneTrack>(track);
    if (!microphone || !microphone->publishedTrack())
        return nullptr;
    // The tap belongs to the track in the publisher connection, so a microphone can be metered
    // only while it is published.
    return microphone->publishedTrack()->tapLevels(std::move(sink));
}

TrackPublication NativeRoomClient::microphonePublication() const {
    if (!m_microphone)
        return {};
    return {.trackSid = m_microphone->trackSid,
            .kind = TrackKind::Audio,
            .source = TrackSource::Microphone,
            .hasTrack = true,
            .isMuted = m_microphone->muted};
}

// Put together on each call: name and identity are from the join, speaking and quality from the
// roster, and the microphone state from the current publication. Without a microphone the
// publication fields keep what m_local holds.
RoomParticipant NativeRoomClient::localParticipant() const {
    RoomParticipant local = m_local;
    local.isSpeaking = m_roster.localSpeaking();
    local.connectionQuality = m_roster.localQuality();
    if (m_microphone) {
        local.publications = {microphonePublication()};
        local.isMicrophoneEnabled = !m_microphone->muted;
    }
    return local;
}

// --- leaving ---

QCoro::Task<> NativeRoomClient::disconnect() {
    const bool wasInRoom = m_connected || m_connecting;
    if (wasInRoom)
        m_signal.leave();
    tearDown();
    if (wasInRoom)
        emit disconnected(RoomDisconnectReason::Requested);
    co_return;
}

// For endings not asked for by this side. A join that breaks off emits nothing here, because
// connect reports it in its own result. The flag is read first since tearDown resets it.
void NativeRoomClient::endConnection(RoomDisconnectReason reason) {
    const bool wasConnected = m_connected;
    tearDown();
    if (wasConnected)
        emit disconnected(reason);
}

// Returns the object to a state from which connect can start again; calling it twice does no harm,
// as the second call finds nothing left to release. The flags drop first, so that flows released
// by abandon see the room as left. Chosen volumes are kept for the next join.
void NativeRoomClient::tearDown() {
    m_connected = false;
    m_connecting = false;
    m_waits->abandon();
    m_signal.close();
    if (m_microphone) {
        // The track goes with the publisher below, so the handle must let go of it first. The
        // handle is not stopped, unlike in unpublishMicrophone, and can be published again after a
        // new join.
        m_microphone->handle->setPublishedTrack(nullptr);
        m_microphone.reset();
    }
    // Possibly inside one of their own signals.
    for (std::unique_ptr<PeerConnection>* connection : {&m_subscriber, &m_publisher}) {
        if (PeerConnection* pc = connection->release()) {
            // Disconnected before close, so that state changes during closing do not come back
            // into this object.
            QObject::disconnect(pc, nullptr, this, nullptr);
            pc->close();
            pc->deleteLater();
        }
    }
    m_remoteMids.clear();
    m_attached.clear();
    m_roster.clear();
}

RoomStatus NativeRoomClient::notConnected() const {
    return RoomError{RoomError::Kind::NotConnected, u"not in the room"_s};
}

} // namespace zephrin
