/*
 * Simulates a media room in memory, so that code using a RoomClient can run against scripted
 * outcomes without a server or audio devices. Room operations log themselves as text, consult the
 * script and the connection state, change the local and remote participant records, and then emit
 * the matching signals. Test controls change the same records to play the part of the server and
 * the other participants. A connect is settled once, by its script, a release or a disconnect.
 * Level taps live in a separate locked registry, because frames may be fed from another thread
 * than the one that owns the room.
 */
#include "voice/testing/fake_room_client.h"

#include "core/logging.h"

#include <QCoroSignal>
#include <QTimer>
#include <mutex>

namespace zephrin::testing {

using namespace Qt::StringLiterals;
using Kind = RoomError::Kind;

namespace {

// Joins identity and source into one key, such as "bob/microphone". Attached audio and volumes
// share this form, and leaveRemote() relies on the identity coming first, followed by the slash.
QString audioKey(const QString& identity, TrackSource source) {
    return identity + u'/' + trackSourceName(source);
}

QString onOff(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// The one publication a local microphone gets, with the same sid each time. isMuted keeps its
// default of false, which matches the enabled state that publishMicrophone() sets beside it.
const TrackPublication kMicrophonePublication{.trackSid = u"local-microphone"_s,
                                              .kind = TrackKind::Audio,
                                              .source = TrackSource::Microphone,
                                              .hasTrack = true};

} // namespace

// The sinks of the live taps. A sink runs with the lock held, so a tap being destroyed waits
// for a running sink to return.
struct FakeRoomClient::TapRegistry {
    // A local tap sets localTrack and leaves identity empty; a remote tap sets identity and source
    // and leaves localTrack null. The track pointer is only compared, so an entry does not keep
    // its track alive.
    struct Entry {
        quint64 id = 0;
        const LocalAudioTrack* localTrack = nullptr;
        QString identity;
        TrackSource source = TrackSource::Unknown;
        AudioFrameSink sink;
    };

    // Guards the entries and nextId. It is not recursive, so a sink must not create or destroy a
    // tap of the same room, or ask for the tap count: it would wait on the lock its own feed
    // holds.
    std::mutex mutex;
    QList<Entry> entries;
    quint64 nextId = 1;

    quint64 add(Entry entry) {
        const std::lock_guard lock(mutex);
        // Ids only count up and are not handed out again, so removing an old tap cannot hit a
        // newer entry.
        entry.id = nextId++;
        entries.append(std::move(entry));
        return entries.last().id;
    }
    void remove(quint64 id) {
        const std::lock_guard lock(mutex);
        entries.removeIf([id](const Entry& e) { return e.id == id; });
    }
    int count() {
        const std::lock_guard lock(mutex);
        return int(entries.size());
    }
    template <typename Matches> void feed(Matches matches, std::span<const float> samples) {
        const std::lock_guard lock(mutex);
        for (const Entry& entry : std::as_const(entries)) {
            if (matches(entry))
                entry.sink(samples);
        }
    }
};

// Ties one registry entry to the lifetime of the object the caller holds. The weak pointer lets a
// tap outlive its room: when the registry is gone there is nothing left to remove.
class FakeRoomClient::Tap : public AudioLevelTap {
public:
    Tap(std::weak_ptr<TapRegistry> registry, quint64 id)
        : m_registry(std::move(registry))
        , m_id(id) {}
    ~Tap() override {
        // remove() needs the mutex that feed() holds while sinks run. Once it returns, the sink is
        // neither running nor reachable, which is what AudioLevelTap promises.
        if (const std::shared_ptr<TapRegistry> registry = m_registry.lock())
            registry->remove(m_id);
    }

private:
    std::weak_ptr<TapRegistry> m_registry;
    quint64 m_id;
};

FakeRoomClient::FakeRoomClient(RoomOptions options, FakeRoomScript script, QObject* parent)
    : RoomClient(parent)
    , m_options(options)
    , m_script(std::move(script))
    , m_taps(std::make_shared<TapRegistry>()) {}

FakeRoomClient::~FakeRoomClient() {
    // Its caller would wait forever: rooms must outlive their awaited calls.
    if (m_connectPending)
        qCWarning(lcVoice) << "fake room destroyed during its connect";
}

void FakeRoomClient::record(const QString& call) {
    m_calls.append(call);
}

RoomStatus FakeRoomClient::notConnected() const {
    return RoomError{Kind::NotConnected, u"the room is not connected"_s};
}

// --- connection ---

QCoro::Task<RoomStatus> FakeRoomClient::connect(QUrl url, QString token) {
    record(u"connect "_s + url.toString());
    m_connectUrl = url;
    m_connectToken = token;
    // A second call while connecting or connected fails without touching the pending result of the
    // first. After disconnect() both flags are clear, so a new connect is accepted.
    if (m_connectPending || m_connected)
        co_return RoomError{Kind::Failed, u"connect called twice"_s};
    m_connectPending = true;
    const RoomStatus scripted = m_script.connectOutcome == FakeRoomScript::Outcome::Succeed
                                    ? RoomStatus()
                                    : RoomStatus(RoomError{Kind::Failed, u"scripted connect failure"_s});
    switch (m_script.connectTiming) {
    case FakeRoomScript::Timing::Immediately:
        settleConnect(scripted);
        break;
    case FakeRoomScript::Timing::AfterDelay:
        // The room is the timer's context, so destroying the room cancels the call. If
        // disconnect() came first and no connect is pending, the late settleConnect() does
        // nothing.
        QTimer::singleShot(m_script.connectDelay, this, [this, scripted] { settleConnect(scripted); });
        break;
    // Nothing settles the connect here; it waits for releaseConnect() or disconnect().
    case FakeRoomScript::Timing::WhenReleased:
        break;
    }
    // An immediate outcome has already emitted connectSettled, and waiting for it now would never
    // end. The stored result shows whether there is still something to wait for.
    if (!m_connectResult)
        co_await qCoro(this, &FakeRoomClient::connectSettled);
    // Takes the result out, so that a later connect does not find the old one and return before it
    // is settled.
    co_return *std::exchange(m_connectResult, std::nullopt);
}

// The single place where a pending connect ends. The first caller wins: a release, timer or
// disconnect that finds nothing pending gets false and changes nothing.
bool FakeRoomClient::settleConnect(RoomStatus result) {
    if (!m_connectPending)
        return false;
    m_connectPending = false;
    if (result.ok()) {
        m_connected = true;
        m_local = m_script.localParticipant;
        // Participants added by joinRemote() before the connect are kept, behind the scripted
        // ones.
        m_remotes = m_script.remoteParticipants + m_remotes;
    }
    // Stored before the signal, because the waiting connect() reads it when it resumes.
    m_connectResult = std::move(result);
    emit connectSettled();
    return true;
}

bool FakeRoomClient::releaseConnect() {
    return releaseConnect(m_script.connectOutcome);
}

bool FakeRoomClient::releaseConnect(FakeRoomScript::Outcome outcome) {
    return settleConnect(outcome == FakeRoomScript::Outcome::Succeed
                             ? RoomStatus()
                             : RoomStatus(RoomError{Kind::Failed, u"scripted connect failure"_s}));
}

QCoro::Task<> FakeRoomClient::disconnect() {
    record(u"disconnect"_s);
    // Read before settleConnect() clears the pending flag, so that leaving during a connect also
    // emits disconnected. A room that was never entered emits nothing.
    const bool wasInRoom = m_connected || m_connectPending;
    // Ends a waiting connect() with Aborted. When no connect is pending this has no effect.
    settleConnect(RoomError{Kind::Aborted, u"disconnected during connect"_s});
    m_connected = false;
    m_remotes.clear();
    m_attachedAudio.clear();
    if (m_publishedMicrophone)
        m_publishedMicrophone->stop();
    m_publishedMicrophone.reset();
    if (wasInRoom)
        emit disconnected(RoomDisconnectReason::Requested);
    co_return;
}

void FakeRoomClient::dropConnection(RoomDisconnectReason reason) {
    // A pending connect is not a connection yet, so it is left waiting and no signal is sent.
    if (!m_connected)
        return;
    m_connected = false;
    m_remotes.clear();
    m_attachedAudio.clear();
    emit disconnected(reason);
}

// --- participants ---

std::optional<RoomParticipant> FakeRoomClient::remoteParticipant(const QString& identity) const {
    for (const RoomParticipant& p : m_remotes) {
        if (p.identity == identity)
            return p;
    }
    return std::nullopt;
}

// Finds the local participant only while connected, the remote ones at any time. The pointer leads
// into m_local or m_remotes, so a remote one must not be kept across a change of the list.
RoomParticipant* FakeRoomClient::participant(const QString& identity) {
    if (m_connected && identity == m_local.identity)
        return &m_local;
    for (RoomParticipant& p : m_remotes) {
        if (p.identity == identity)
            return &p;
    }
    return nullptr;
}

void FakeRoomClient::joinRemote(const RoomParticipant& participant) {
    // An identity appears once: joining again replaces the old record and moves it to the end.
    // Before the connect there is no signal, since such participants are reported through
    // remoteParticipants().
    m_remotes.removeIf([&](const RoomParticipant& p) { return p.identity == participant.identity; });
    m_remotes.append(participant);
    if (m_connected)
        emit participantConnected(participant);
}

void FakeRoomClient::leaveRemote(const QString& identity) {
    // Copied first, because the signal carries the participant after it has left the list.
    const std::optional<RoomParticipant> leaving = remoteParticipant(identity);
    if (!leaving)
        return;
    m_remotes.removeIf([&](const RoomParticipant& p) { return p.identity == identity; });
    // The slash keeps "bob" from also matching "bobby/microphone". Volumes are not removed, so a
    // participant who returns under the same identity still has the old one.
    m_attachedAudio.removeIf([&](const QString& key) { return key.startsWith(identity + u'/'); });
    if (m_connected)
        emit participantDisconnected(*leaving);
}

void FakeRoomClient::setSpeaking(const QString& identity, bool speaking) {
    if (RoomParticipant* p = participant(identity)) {
        p->isSpeaking = speaking;
        emit participantSpeakingChanged(identity, speaking);
    }
}

void FakeRoomClient::setActiveSpeakers(const QStringList& identities) {
    // Sets the flag of everyone in the room, so a participant missing from the list stops
    // speaking. Only activeSpeakersChanged is emitted, not the per-participant signal that
    // setSpeaking() sends.
    m_local.isSpeaking = identities.contains(m_local.identity);
    for (RoomParticipant& p : m_remotes)
        p.isSpeaking = identities.contains(p.identity);
    emit activeSpeakersChanged(identities);
}

void FakeRoomClient::setRemoteMicrophoneEnabled(const QString& identity, bool enabled) {
    RoomParticipant* p = participant(identity);
    // participant() can also return the local one, whose microphone is switched through
    // setMicrophoneEnabled() instead.
    if (!p || p == &m_local)
        return;
    p->isMicrophoneEnabled = enabled;
    for (TrackPublication& publication : p->publications) {
        if (!publication.isMicrophoneAudio())
            continue;
        publication.isMuted = !enabled;
        const TrackPublication changed = publication;
        if (enabled)
            emit trackUnmuted(identity, changed);
        else
            emit trackMuted(identity, changed);
    }
}

void FakeRoomClient::setConnectionQuality(const QString& identity, ConnectionQuality quality) {
    if (RoomParticipant* p = participant(identity)) {
        p->connectionQuality = quality;
        emit connectionQualityChanged(identity, quality);
    }
}

void FakeRoomClient::publishRemoteTrack(const QString& identity, const TrackPublication& publication) {
    RoomParticipant* p = participant(identity);
    if (!p || p == &m_local)
        return;
    // One publication per source: a new one replaces the old without an unpublish signal.
    p->publications.removeIf([&](const TrackPublication& t) { return t.source == publication.source; });
    p->publications.append(publication);
    if (publication.isMicrophoneAudio())
        p->isMicrophoneEnabled = !publication.isMuted;
    emit trackPublished(identity, publication);
    // Published comes before subscribed. Without a track the publication is only announced, and
    // attaching or tapping its audio fails.
    if (publication.hasTrack)
        emit trackSubscribed(identity, publication);
}

void FakeRoomClient::unpublishRemoteTrack(const QString& identity, TrackSource source) {
    RoomParticipant* p = participant(identity);
    if (!p || p == &m_local)
        return;
    // The copy supplies the signals after the records have changed, so slots already see the room
    // without the track. For each track, unsubscribed precedes unpublished, the reverse of
    // publishing.
    const QList<TrackPublication> before = p->publications;
    p->publications.removeIf([&](const TrackPublication& t) { return t.source == source; });
    if (source == TrackSource::Microphone)
        p->isMicrophoneEnabled = false;
    m_attachedAudio.remove(audioKey(identity, source));
    for (const TrackPublication& publication : before) {
        if (publication.source != source)
            continue;
        if (publication.hasTrack)
            emit trackUnsubscribed(identity, publication);
        emit trackUnpublished(identity, publication);
    }
}

// --- microphone ---

TrackPublication* FakeRoomClient::localMicrophone() {
    for (TrackPublication& publication : m_local.publications) {
        if (publication.isMicrophoneAudio())
            return &publication;
    }
    return nullptr;
}

QCoro::Task<RoomResult<LocalAudioTrackPtr>>
FakeRoomClient::createMicrophoneTrack(MicrophoneConstraints constraints) {
    record(u"createMicrophoneTrack"_s);
    m_microphoneConstraints = constraints;
    // The constraints are stored before this, so they can be inspected after a refusal too. No
    // connection is needed to capture a track.
    if (m_script.failMicrophoneTrack)
        co_return RoomError{Kind::NotAllowed, u"scripted microphone refusal"_s};
    auto track = std::make_shared<FakeLocalAudioTrack>();
    m_microphoneTracks.append(track);
    co_return LocalAudioTrackPtr(track);
}

QCoro::Task<RoomStatus> FakeRoomClient::publishMicrophone(LocalAudioTrackPtr track,
                                                          MicrophonePublishOptions options) {
    record(u"publishMicrophone"_s);
    m_microphonePublishOptions = options;
    if (!m_connected)
        co_return notConnected();
    if (m_script.failMicrophonePublish)
        co_return RoomError{Kind::Failed, u"scripted publish failure"_s};
    // A stopped track cannot be published again. Each refusal here leaves the participant and the
    // published track as they were.
    if (!track || track->isStopped())
        co_return RoomError{Kind::Failed, u"the track is stopped"_s};
    if (localMicrophone())
        co_return RoomError{Kind::Failed, u"a microphone is already published"_s};
    m_publishedMicrophone = track;
    m_local.publications.append(kMicrophonePublication);
    m_local.isMicrophoneEnabled = true;
    emit localTrackPublished(kMicrophonePublication);
    co_return RoomStatus();
}

QCoro::Task<RoomStatus> FakeRoomClient::replaceMicrophoneTrack(LocalAudioTrackPtr track) {
    record(u"replaceMicrophoneTrack"_s);
    if (!m_publishedMicrophone)
        co_return RoomError{Kind::Failed, u"no microphone is published"_s};
    if (!track || track->isStopped())
        co_return RoomError{Kind::Failed, u"the track is stopped"_s};
    // Only the media changes: the publication and its mute state stay, and no signal is sent. The
    // previous track is not stopped here.
    m_publishedMicrophone = track;
    co_return RoomStatus();
}

QCoro::Task<RoomStatus> FakeRoomClient::setMicrophoneEnabled(bool enabled) {
    record(u"setMicrophoneEnabled "_s + onOff(enabled));
    if (!m_connected)
        co_return notConnected();
    if (m_script.failMicrophoneEnable)
        co_return RoomError{Kind::Failed, u"scripted microphone switch failure"_s};
    TrackPublication* microphone = localMicrophone();
    if (!microphone)
        co_return RoomError{Kind::Failed, u"no microphone is published"_s};
    // Already in the wanted state, for example enabled with isMuted false: success, but no second
    // signal.
    if (microphone->isMuted == !enabled)
        co_return RoomStatus();
    microphone->isMuted = !enabled;
    m_local.isMicrophoneEnabled = enabled;
    const TrackPublication changed = *microphone;
    if (enabled)
        emit trackUnmuted(m_local.identity, changed);
    else
        emit trackMuted(m_local.identity, changed);
    co_return RoomStatus();
}

QCoro::Task<RoomStatus> FakeRoomClient::unpublishMicrophone() {
    record(u"unpublishMicrophone"_s);
    const TrackPublication* microphone = localMicrophone();
    if (!microphone)
        co_return RoomError{Kind::Failed, u"no microphone is published"_s};
    // Copied because removing the publication invalidates the pointer, while the signal still
    // needs its values.
    const TrackPublication gone = *microphone;
    m_local.publications.removeIf([](const TrackPublication& t) { return t.isMicrophoneAudio(); });
    m_local.isMicrophoneEnabled = false;
    // The script's local participant may bring a microphone publication that has no track behind
    // it, so this can be null.
    if (m_publishedMicrophone)
        m_publishedMicrophone->stop();
    m_publishedMicrophone.reset();
    emit localTrackUnpublished(gone);
    co_return RoomStatus();
}

// --- remote audio and level taps ---

bool FakeRoomClient::attachRemoteAudio(const QString& identity, TrackSource source) {
    record(u"attachRemoteAudio "_s + identity + u' ' + trackSourceName(source));
    const std::optional<RoomParticipant> p = remoteParticipant(identity);
    if (!p || p->audioTracks(source).isEmpty())
        return false;
    m_attachedAudio.insert(audioKey(identity, source));
    return true;
}

void FakeRoomClient::detachRemoteAudio(const QString& identity, TrackSource source) {
    record(u"detachRemoteAudio "_s + identity + u' ' + trackSourceName(source));
    m_attachedAudio.remove(audioKey(identity, source));
}

void FakeRoomClient::setRemoteVolume(const QString& identity, TrackSource source, double volume) {
    record(u"setRemoteVolume "_s + identity + u' ' + trackSourceName(source) + u' ' +
           QString::number(volume));
    // Stored without checking that the participant or track exists, so a volume may be set before
    // either appears. Keys that were never set read as 1.0 in volume().
    m_volumes.insert(audioKey(identity, source), volume);
}

bool FakeRoomClient::isAudioAttached(const QString& identity, TrackSource source) const {
    return m_attachedAudio.contains(audioKey(identity, source));
}

double FakeRoomClient::volume(const QString& identity, TrackSource source) const {
    return m_volumes.value(audioKey(identity, source), 1.0);
}

std::unique_ptr<AudioLevelTap> FakeRoomClient::tapLocalAudio(const LocalAudioTrackPtr& track,
                                                             AudioFrameSink sink) {
    record(u"tapLocalAudio"_s);
    if (!track || track->isStopped())
        return nullptr;
    const quint64 id = m_taps->add({.localTrack = track.get(), .sink = std::move(sink)});
    return std::make_unique<Tap>(m_taps, id);
}

std::unique_ptr<AudioLevelTap> FakeRoomClient::tapRemoteAudio(const QString& identity, TrackSource source,
                                                              AudioFrameSink sink) {
    record(u"tapRemoteAudio "_s + identity + u' ' + trackSourceName(source));
    const std::optional<RoomParticipant> p = remoteParticipant(identity);
    if (!p || p->audioTracks(source).isEmpty())
        return nullptr;
    const quint64 id = m_taps->add({.identity = identity, .source = source, .sink = std::move(sink)});
    return std::make_unique<Tap>(m_taps, id);
}

int FakeRoomClient::levelTapCount() const {
    return m_taps->count();
}

void FakeRoomClient::feedLocalAudio(const LocalAudioTrackPtr& track, std::span<const float> samples) {
    // Remote entries have a null localTrack, so without the check a null track would match all of
    // them.
    m_taps->feed([&](const TapRegistry::Entry& e) { return track && e.localTrack == track.get(); }, samples);
}

void FakeRoomClient::feedRemoteAudio(const QString& identity, TrackSource source,
                                     std::span<const float> samples) {
    m_taps->feed(
        [&](const TapRegistry::Entry& e) {
            // A local entry has an empty identity and source Unknown; excluding it keeps a remote
            // feed with those values from reaching it.
            return !e.localTrack && e.identity == identity && e.source == source;
        },
        samples);
}

// --- factory ---

RoomClientFactory FakeRoomFactory::factory() {
    // The returned function may outlive the factory. It then still makes rooms, with a default
    // script and without recording them.
    return [self = QPointer(this)](const RoomOptions& options) -> std::unique_ptr<RoomClient> {
        if (!self)
            return std::make_unique<FakeRoomClient>(options, FakeRoomScript());
        return self->create(options);
    };
}

std::unique_ptr<RoomClient> FakeRoomFactory::create(const RoomOptions& options) {
    // Queued scripts are used up one per room, in order; once they run out, m_script serves each
    // further room.
    const FakeRoomScript script = m_nextScripts.isEmpty() ? m_script : m_nextScripts.takeFirst();
    auto room = std::make_unique<FakeRoomClient>(options, script);
    m_rooms.append(room.get());
    // Emitted before the caller receives the room, so a slot can prepare it ahead of the connect.
    // The caller owns the room.
    emit roomCreated(room.get());
    return room;
}

} // namespace zephrin::testing
