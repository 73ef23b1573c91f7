/*
 * Drives a voice session through joining, switching, leaving, muting and speaking against a
 * scripted service and scripted rooms. A harness wires the session to fakes and records its side
 * effects as strings, so tests compare content and order as plain text. Table-driven tests take
 * the script and the expected pictures from a _data method, then build a fresh harness, join and
 * compare. Time moves by hand, and coroutines are either run to their end or held at a chosen
 * point to make joins overlap. The hub event test works without a session and applies events
 * straight to a store.
 */
#include "fake_voice_requests.h"
#include "i18n/i18n.h"
#include "voice/testing/fake_room_client.h"
#include "voice/voice_session.h"
#include "voice/voice_state_event.h"
#include "voice/voice_store.h"
#include "voice_fixtures.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTest>
#include <array>
#include <mutex>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;
using Outcome = VoiceJoinOutcome;

// Something a room does, as a column of a table.
using RoomEvent = std::function<void(zephrin::testing::FakeRoomClient&)>;

// Lets the type travel through the columns of the data tables, which store values by meta type.
// The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(zephrin::VoiceJoinOutcome)
Q_DECLARE_METATYPE(RoomEvent)

namespace {

// Every log line while it lives.
class LogCapture {
public:
    // The lines are static and outlive an instance, so they are cleared first; otherwise a capture
    // would begin with the lines of an earlier table row.
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler found at construction, so nested captures would have to end in the
    // reverse order of their creation.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const {
        const std::lock_guard lock(s_mutex);
        return s_lines.join(u'\n');
    }

private:
    // Qt takes a plain function pointer here, which cannot carry an object; that is why the lines
    // and the mutex are static. The lock is needed because Qt calls the handler on whichever
    // thread logs. Messages are kept and not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        const std::lock_guard lock(s_mutex);
        s_lines.append(message);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TrackPublication microphone(const QString& sid) {
    return {.trackSid = sid, .kind = TrackKind::Audio, .source = TrackSource::Microphone, .hasTrack = true};
}

// The track id is derived from the identity: "b" publishes "b-mic". With microphoneOn false the
// publication is still there and just the flag differs, which the store shows as muted.
RoomParticipant remote(const QString& identity, const QString& name = {}, bool microphoneOn = true) {
    RoomParticipant p{.identity = identity, .name = name, .isMicrophoneEnabled = microphoneOn};
    p.publications.append(microphone(identity + u"-mic"_s));
    return p;
}

using Frame = std::array<float, kLevelFrameSamples>;
// A constant 0.5 gives the frame a peak and a root mean square of 0.5. The fill is needed because
// a plain float array starts out uninitialised.
const Frame kLoud = [] {
    Frame frame;
    frame.fill(0.5f);
    return frame;
}();
// The empty braces set each sample to zero, so this frame is complete silence.
const Frame kQuiet{};

// A session over a scripted service and scripted rooms; the user is "me" and owns no server
// mute unless told. Channels c1 and c2 belong to s1, c3 to s2.
struct Harness {
    FakeVoiceRequests api;
    VoiceStore store;
    I18n i18n{[] { return u"en-US"_s; }};
    FakeRoomFactory rooms;
    QStringList queued;
    // Sounds, resume-record changes and flushes share this list, so a test can check their order
    // relative to each other.
    QStringList hooks;
    QStringList toasts;
    QSet<QString> serverMuted;
    // The session reads this through its clock dependency. It stands still until a test adds to
    // it, so timing checks do not depend on how fast the test runs.
    SpeakingDetector::TimePoint now{std::chrono::seconds(100)};
    // Declared last and therefore destroyed first, while the fakes and lists that its callbacks
    // reach through this still exist.
    std::unique_ptr<VoiceSession> session;

    // The callbacks capture this, so a harness has to stay at the address where it was built.
    Harness() {
        VoiceSessionHooks seams;
        seams.playSound = [this](VoiceSound sound) {
            hooks.append(sound == VoiceSound::Join ? u"sound join"_s : u"sound leave"_s);
        };
        // Writes "resume channel c1 s1" for a channel, and a dash in place of an empty server id,
        // as in "resume conversation c1 -".
        seams.writeResumeRecord = [this](const QString& scope, const QString& roomId,
                                         const QString& serverId) {
            hooks.append(u"resume "_s + scope + u' ' + roomId + u' ' +
                         (serverId.isEmpty() ? u"-"_s : serverId));
        };
        seams.removeResumeRecord = [this] { hooks.append(u"resume removed"_s); };
        seams.flushPendingLeaves = [this] { hooks.append(u"flush"_s); };
        session = std::make_unique<VoiceSession>(VoiceSession::Dependencies{
            .api = api,
            .store = store,
            .i18n = i18n,
            .roomFactory = rooms.factory(),
            .localUser =
                [] {
                    return VoiceLocalUser{u"me"_s, u"Me"_s, u"https://a/me.png"_s};
                },
            .channelServer = [](const QString& channelId) { return channelId == u"c3" ? u"s2"_s : u"s1"_s; },
            .isServerMuted = [this](const QString& serverId) { return serverMuted.contains(serverId); },
            .queuePendingLeave =
                [this](PendingLeave leave) { queued.append(leave.scope + u' ' + leave.roomId); },
            .hooks = seams,
            .clock = [this] { return now; },
        });
        // There is no context object; the connection ends with its sender, the session, which is
        // destroyed before the toasts list.
        QObject::connect(
            session.get(), &VoiceSession::toastRequested,
            [this](const QString& kind, const QString& text) { toasts.append(kind + u": "_s + text); });
    }

    // Who the rooms made from now on find present.
    void scriptRemotes(const QList<RoomParticipant>& remotes) {
        FakeRoomScript script;
        script.remoteParticipants = remotes;
        rooms.setScript(script);
    }
    // Runs an event loop until the join coroutine returns, so queued events are handled meanwhile.
    // A join that is held back would keep this call waiting, so the overlap tests call the session
    // directly.
    Outcome joinChannel(const QString& id, VoiceJoinOptions options = {}) {
        return QCoro::waitFor(session->joinVoiceChannel(id, options));
    }
    void leave() { QCoro::waitFor(session->leaveActiveVoiceSession()); }
    QString participant(const QString& id) const {
        const VoiceParticipant* p = store.participant(id);
        return p ? picture(*p) : u"none"_s;
    }
};

// The local user as picture() prints a participant: the id, the name after a colon, the avatar
// after an @. Flags follow in brackets, [M] for muted and [S] for speaking, and parts that are
// empty are left out.
const QString kMe = u"me:Me@https://a/me.png"_s;

} // namespace

// Tests share no fixture: one that needs a session builds its own Harness, so each table row
// starts with an empty store and empty call lists.
class TestVoiceSession : public QObject {
    Q_OBJECT

private slots:
    void grantDefaults_data();
    void grantDefaults();
    void join_data();
    void join();
    void participantOrder();
    void sameRoomIsNoOp();
    void switchingRoomsLeavesTheOldOne();
    void leave_data();
    void leave();
    void roomEndingByItself();
    void leftRoomEventsNeverTouchTheStore_data();
    void leftRoomEventsNeverTouchTheStore();
    void overlappingJoins_data();
    void overlappingJoins();
    void supersededJoinKeepsTheRoomJoinedAgain();
    void roomEvents_data();
    void roomEvents();
    void remoteAudio_data();
    void remoteAudio();
    void speakingMonitors_data();
    void speakingMonitors();
    void serverMute_data();
    void serverMute();
    void conversationRoster_data();
    void conversationRoster();
    void hubVoiceState_data();
    void hubVoiceState();
};

void TestVoiceSession::grantDefaults_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("expected"); // "speak share" flags, or "none"

    const QJsonObject bare{{"url", "wss://m"}, {"token", "t"}};
    QJsonObject refusing = bare;
    refusing.insert("canPublishMicrophone", false);
    refusing.insert("canShareScreen", true);
    // Absent flags are filled in by scope: a channel allows speaking and sharing, a conversation
    // allows speaking but not sharing.
    QTest::newRow("channel, flags absent") << u"channel"_s << bare << u"speak share"_s;
    QTest::newRow("conversation, flags absent") << u"conversation"_s << bare << u"speak -"_s;
    QTest::newRow("conversation, flags given") << u"conversation"_s << refusing << u"- share"_s;
    // A string where a boolean belongs counts as absent, so the channel default applies and "no"
    // does not take away the right to speak.
    QTest::newRow("flags of the wrong type")
        << u"channel"_s << QJsonObject{{"url", "wss://m"}, {"token", "t"}, {"canPublishMicrophone", "no"}}
        << u"speak share"_s;
    // Url and token are both required. Lacking one of them gives no grant at all, whatever the
    // scope would allow by default.
    QTest::newRow("no token") << u"channel"_s << QJsonObject{{"url", "wss://m"}} << u"none"_s;
    QTest::newRow("no url") << u"channel"_s << QJsonObject{{"token", "t"}} << u"none"_s;
}

void TestVoiceSession::grantDefaults() {
    QFETCH(QString, scope);
    QFETCH(QJsonObject, body);
    QFETCH(QString, expected);
    const std::optional<VoiceJoinGrant> grant = VoiceJoinGrant::fromJson(body, scope);
    // Folds a rejected body and the two flags into one string, so that one column covers them: a
    // grant to speak but not to share reads "speak -".
    const QString flags = !grant ? u"none"_s
                                 : QString((grant->canPublishMicrophone ? u"speak"_s : u"-"_s) + u' ' +
                                           (grant->canShareScreen ? u"share"_s : u"-"_s));
    QCOMPARE(flags, expected);
}

// --- joining ---

void TestVoiceSession::join_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("refusal"); // 0: granted
    QTest::addColumn<bool>("canSpeak");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("microphoneFault"); // "", "capture", "publish"
    QTest::addColumn<bool>("leaveFails");
    QTest::addColumn<bool>("serverMuted");
    QTest::addColumn<bool>("showFailureToast");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("hooks");
    // The picture has three parts divided by bars: active scope with channel id and conversation
    // id, the current participants, then the rosters by room. A dash marks an empty value, so
    // "conversation - c1" is a session in a conversation and "- - -" is no session.
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("microphone"); // the room's microphone calls
    QTest::addColumn<QString>("log");

    const QString channelFailed = u"error: The voice channel could not be joined."_s;
    // A join that fails is followed by a leave for the same room, even if the service itself
    // turned the join down.
    const QStringList refusedCalls{u"join channel c1"_s, u"leave channel c1"_s};
    const QStringList joined{u"resume channel c1 s1"_s, u"sound join"_s};
    // The order matters: a track is created and published, then opened or closed, and last tapped
    // for its levels. The fault rows below show how far this chain gets.
    const QString micCalls =
        u"createMicrophoneTrack publishMicrophone setMicrophoneEnabled true tapLocalAudio"_s;

    // The refusal comes before any room is made, so there are no room calls and c1 gets no roster
    // entry.
    QTest::newRow("refused") << u"channel"_s << 403 << true << true << QString() << false << false << true
                             << Outcome::Failed << QStringList{channelFailed} << refusedCalls << QStringList()
                             << QStringList{u"resume removed"_s} << u"- - - | - | "_s << false << u"no room"_s
                             << u"[voice] join failed"_s;
    QTest::newRow("refused, conversation")
        << u"conversation"_s << 404 << true << true << QString() << false << false << true << Outcome::Failed
        << QStringList{u"error: The voice chat could not be joined."_s}
        << QStringList{u"join conversation c1"_s, u"leave conversation c1"_s} << QStringList()
        << QStringList{u"resume removed"_s} << u"- - - | - | "_s << false << u"no room"_s
        << u"[voice] join failed"_s;
    // Turning off showFailureToast silences the toast and nothing else: the outcome, the calls and
    // the removed resume record match the refused row.
    QTest::newRow("refused during a move: the move tells")
        << u"channel"_s << 403 << true << true << QString() << false << false << false << Outcome::Failed
        << QStringList() << refusedCalls << QStringList() << QStringList{u"resume removed"_s}
        << u"- - - | - | "_s << false << u"no room"_s << u"[voice] join failed"_s;
    // This gets further than a refusal: a room exists, so the failed connect is followed by a
    // disconnect, and c1 is left with an empty roster entry.
    QTest::newRow("connect fails") << u"channel"_s << 0 << true << false << QString() << false << false
                                   << true << Outcome::Failed << QStringList{channelFailed} << refusedCalls
                                   << QStringList() << QStringList{u"resume removed"_s}
                                   << u"- - - | - | channel c1: -"_s << false
                                   << u"connect wss://media.test disconnect"_s << u"[voice] join failed"_s;
    // Differs from the row above in the queued entry alone: a leave that did not get through is
    // kept as "channel c1" instead of being dropped.
    QTest::newRow("connect and leave fail: the leave is queued")
        << u"channel"_s << 0 << true << false << QString() << true << false << true << Outcome::Failed
        << QStringList{channelFailed} << refusedCalls << QStringList{u"channel c1"_s}
        << QStringList{u"resume removed"_s} << u"- - - | - | channel c1: -"_s << false
        << u"connect wss://media.test disconnect"_s << u"[voice] join failed"_s;
    QTest::newRow("joined") << u"channel"_s << 0 << true << true << QString() << false << false << true
                            << Outcome::Joined << QStringList() << QStringList{u"join channel c1"_s}
                            << QStringList() << joined
                            << u"channel c1 - | "_s + kMe + u" | channel c1: "_s + kMe << false << micCalls
                            << QString();
    // s1 is muted here as well, but a conversation belongs to no server, so the microphone opens
    // as usual and the resume record has a dash for the server.
    QTest::newRow("joined a conversation")
        << u"conversation"_s << 0 << true << true << QString() << false << true << true << Outcome::Joined
        << QStringList() << QStringList{u"join conversation c1"_s} << QStringList()
        << QStringList{u"resume conversation c1 -"_s, u"sound join"_s}
        << u"conversation - c1 | "_s + kMe + u" | conversation c1: "_s + kMe << false << micCalls
        << QString();
    // A server mute does not skip publishing. The track is published and tapped but set to
    // disabled, and the user shows as [M] in both the session and the roster.
    QTest::newRow("server-muted: published, closed")
        << u"channel"_s << 0 << true << true << QString() << false << true << true << Outcome::Joined
        << QStringList() << QStringList{u"join channel c1"_s} << QStringList() << joined
        << u"channel c1 - | "_s + kMe + u"[M] | channel c1: "_s + kMe + u"[M]"_s << true
        << u"createMicrophoneTrack publishMicrophone setMicrophoneEnabled false tapLocalAudio"_s << QString();
    const QString micFailed = u"info: You joined the voice channel, but the microphone could not be enabled. "
                              u"On Windows, check desktop "
                              u"app microphone access in system privacy settings."_s;
    const QString listenOnly = u"channel c1 - | "_s + kMe + u"[M] | channel c1: "_s + kMe + u"[M]"_s;
    // The chain stops at the track, yet the join still counts as joined: the user stays in the
    // room muted and gets an info toast, not an error.
    QTest::newRow("microphone refused: listen-only")
        << u"channel"_s << 0 << true << true << u"capture"_s << false << false << true << Outcome::Joined
        << QStringList{micFailed} << QStringList{u"join channel c1"_s} << QStringList() << joined
        << listenOnly << true << u"createMicrophoneTrack"_s << u"[voice] microphone publish skipped"_s;
    // Fails one step later, when a track already exists. The user ends up listen-only as above,
    // and join() also checks that the track was stopped.
    QTest::newRow("microphone publish fails: listen-only")
        << u"channel"_s << 0 << true << true << u"publish"_s << false << false << true << Outcome::Joined
        << QStringList{micFailed} << QStringList{u"join channel c1"_s} << QStringList() << joined
        << listenOnly << true << u"createMicrophoneTrack publishMicrophone"_s
        << u"[voice] microphone publish skipped"_s;
    // The microphone column is empty and not "no room": the room is connected, but without
    // permission no track is even created.
    QTest::newRow("no speak permission")
        << u"channel"_s << 0 << false << true << QString() << false << false << true << Outcome::Joined
        << QStringList{u"info: You joined the voice channel. You do not have permission to speak in this channel."_s}
        << QStringList{u"join channel c1"_s} << QStringList() << joined << listenOnly << true << QString()
        << QString();
}

void TestVoiceSession::join() {
    QFETCH(QString, scope);
    QFETCH(int, refusal);
    QFETCH(bool, canSpeak);
    QFETCH(bool, connects);
    QFETCH(QString, microphoneFault);
    QFETCH(bool, leaveFails);
    QFETCH(bool, serverMuted);
    QFETCH(bool, showFailureToast);

    Harness h;
    // The fake service files refusals, grants and failing leaves under this same key, which reads
    // "channel c1" for a channel.
    const QString room = FakeVoiceRequests::key(scope, u"c1"_s);
    if (refusal)
        h.api.refusals.insert(room, refusal);
    if (!canSpeak)
        h.api.grants.insert(room, VoiceJoinGrant{.canPublishMicrophone = false});
    if (leaveFails)
        h.api.failingLeaves.insert(room);
    if (serverMuted)
        h.serverMuted.insert(u"s1"_s);
    // Set before the join, because the room is made during it.
    FakeRoomScript script;
    script.connectOutcome = connects ? FakeRoomScript::Outcome::Succeed : FakeRoomScript::Outcome::Fail;
    script.failMicrophoneTrack = microphoneFault == u"capture";
    script.failMicrophonePublish = microphoneFault == u"publish";
    h.rooms.setScript(script);

    // Connected before the join starts, so that the first change is seen too. Each row must give
    // exactly true, then false: a failed join also clears the connecting state, and neither value
    // is signalled twice.
    QList<bool> connectingSeen;
    QObject::connect(&h.store, &VoiceStore::connectingChanged,
                     [&] { connectingSeen.append(h.store.connecting()); });
    LogCapture logs;
    const VoiceJoinOptions options{.showFailureToast = showFailureToast};
    const Outcome outcome =
        QCoro::waitFor(scope == kChannelScope ? h.session->joinVoiceChannel(u"c1"_s, options)
                                              : h.session->joinConversationVoice(u"c1"_s, options));

    QTEST(outcome, "outcome");
    QTEST(h.toasts, "toasts");
    QTEST(h.api.calls, "calls");
    QTEST(h.queued, "queued");
    QTEST(h.hooks, "hooks");
    QTEST(storePicture(h.store), "store");
    QTEST(h.store.isMuted(), "muted");
    QCOMPARE(connectingSeen, (QList<bool>{true, false}));
    FakeRoomClient* made = h.rooms.lastRoom();
    QString microphoneCalls = u"no room"_s;
    if (made) {
        QCOMPARE(made->options(), (RoomOptions{.dynacast = true, .audioMixing = true}));
        QStringList calls = made->calls();
        if (connects)
            calls.removeFirst(); // the connect itself
        microphoneCalls = calls.join(u' ');
        QCOMPARE(made->connectToken(), u"secret-room-token"_s);
        // A failed join leaves no microphone running.
        for (const auto& track : made->microphoneTracks())
            QCOMPARE(track->isStopped(), outcome != Outcome::Joined || !microphoneFault.isEmpty());
    }
    QTEST(microphoneCalls, "microphone");
    QCOMPARE(h.session->currentRoom() != nullptr, outcome == Outcome::Joined);
    QFETCH(QString, log);
    // An empty column means that no particular line is looked for, not that the log has to be
    // silent.
    if (!log.isEmpty())
        QVERIFY2(logs.text().contains(log), qPrintable(logs.text()));
    // Checked in each row, failures included, since those are the rows in which the session logs
    // an error.
    QVERIFY2(!logs.text().contains(u"secret-room-token"), "the room token reached the log");
}

void TestVoiceSession::participantOrder() {
    Harness h;
    VoiceJoinGrant grant;
    // The service lists a, c, b and the room finds c and d. So a and b come first in the service's
    // order, then the user, then c and d. c is in both lists and must appear once.
    grant.participants = {voicer(u"a"_s), voicer(u"c"_s, u"Cem"_s), voicer(u"b"_s)};
    // The remote c in the room script has a name but no avatar, so an avatar in the result can
    // come from the grant alone.
    grant.participants[1].avatarUrl = u"https://a/c.png"_s;
    h.api.grants.insert(u"channel c1"_s, grant);
    // d has its microphone off and therefore shows as d[M].
    h.scriptRemotes({remote(u"c"_s, u"Cem"_s), remote(u"d"_s, {}, false)});

    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // Those the room has not reported, the user, then the room's: the avatar carried over.
    QCOMPARE(picture(h.store.participants()), u"a b "_s + kMe + u" c:Cem@https://a/c.png d[M]"_s);
    // The channel's roster has to match the session's list in order, names and flags, not just in
    // who is present.
    QCOMPARE(picture(h.store.channelParticipants(u"c1"_s)), picture(h.store.participants()));

    // Someone who arrives after the join goes to the end; the order already built is not sorted
    // again.
    h.rooms.lastRoom()->joinRemote(remote(u"e"_s));
    QCOMPARE(picture(h.store.participants()), u"a b "_s + kMe + u" c:Cem@https://a/c.png d[M] e"_s);
}

void TestVoiceSession::sameRoomIsNoOp() {
    Harness h;
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // Forgets the first join's sound and resume record. The service calls are kept, so the list
    // below must still hold just the one join.
    h.hooks.clear();
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::AlreadyInRoom);
    QCOMPARE(h.api.calls, QStringList{u"join channel c1"_s});
    QCOMPARE(h.rooms.roomCount(), 1);
    QCOMPARE(h.hooks, QStringList());
    QVERIFY(h.rooms.room(0)->isConnected());
}

void TestVoiceSession::switchingRoomsLeavesTheOldOne() {
    Harness h;
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    QCOMPARE(h.joinChannel(u"c3"_s), Outcome::Joined);
    // The old room is given up before the new one is asked for, so the service does not see the
    // user in both.
    QCOMPARE(h.api.calls, (QStringList{u"join channel c1"_s, u"leave channel c1"_s, u"join channel c3"_s}));
    // One join sound per room, no leave sound for the switch.
    QCOMPARE(h.hooks, (QStringList{u"resume channel c1 s1"_s, u"sound join"_s, u"resume removed"_s,
                                   u"flush"_s, u"resume channel c3 s2"_s, u"sound join"_s}));
    FakeRoomClient* old = h.rooms.room(0);
    QVERIFY(old);
    QVERIFY(!old->isConnected());
    // Leaving takes the microphone down in the room as well as stopping its track; the new room
    // gets a track of its own.
    QVERIFY(old->calls().contains(u"unpublishMicrophone"_s));
    QVERIFY(old->microphoneTracks().first()->isStopped());
    QVERIFY(h.rooms.room(1)->isConnected());
    // The old room's roster waits for the hub to say who left.
    QCOMPARE(storePicture(h.store),
             u"channel c3 - | "_s + kMe + u" | channel c1: "_s + kMe + u"; channel c3: "_s + kMe);
}

void TestVoiceSession::leave_data() {
    QTest::addColumn<bool>("leaveFails");
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("delivered") << false << QStringList();
    QTest::newRow("not delivered: queued") << true << QStringList{u"channel c1"_s};
}

void TestVoiceSession::leave() {
    QFETCH(bool, leaveFails);
    Harness h;
    h.scriptRemotes({remote(u"b"_s)});
    if (leaveFails)
        h.api.failingLeaves.insert(u"channel c1"_s);
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    FakeRoomClient* room = h.rooms.lastRoom();
    // Checked before leaving, so that the detached state below proves a change and not that the
    // audio was missing all along.
    QVERIFY(room->isAudioAttached(u"b"_s, TrackSource::Microphone));
    h.hooks.clear();

    h.leave();
    QCOMPARE(h.api.calls.last(), u"leave channel c1"_s);
    QTEST(h.queued, "queued");
    // A real leave plays its sound before the resume record goes and the pending leaves are
    // flushed. A switch between rooms does the same without the sound.
    QCOMPARE(h.hooks, (QStringList{u"sound leave"_s, u"resume removed"_s, u"flush"_s}));
    // The session part is empty, but the roster of c1 still lists the user and b: leaving does not
    // edit rosters.
    QCOMPARE(storePicture(h.store), u"- - - | - | channel c1: "_s + kMe + u" b"_s);
    QVERIFY(!room->isConnected());
    QVERIFY(!room->isAudioAttached(u"b"_s, TrackSource::Microphone));
    // Counts the taps on remote audio and on the own microphone together, so zero means that no
    // speaking monitor is left in the room.
    QCOMPARE(room->levelTapCount(), 0);
    QVERIFY(room->microphoneTracks().first()->isStopped());
    QCOMPARE(h.session->currentRoom(), nullptr);

    // Leaving without a session sends nothing.
    h.api.calls.clear();
    // The session was cleared by the first leave, so a repeated call is harmless and does not send
    // the same leave twice.
    h.leave();
    QCOMPARE(h.api.calls, QStringList());
}

void TestVoiceSession::roomEndingByItself() {
    Harness h;
    h.scriptRemotes({remote(u"b"_s)});
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // Gives c2 a roster too, so the check below covers rooms other than the one that ends.
    h.store.setChannelParticipantsSnapshot({u"c2"_s}, {{u"c2"_s, voicers({u"x"_s})}});
    h.hooks.clear();
    FakeRoomClient* room = h.rooms.lastRoom();

    // The room ends without a call to the session. Unlike leave(), this must play no sound, send
    // nothing to the service and keep the resume record.
    room->dropConnection();
    QCOMPARE(h.store.activeScope(), QString());
    QCOMPARE(h.store.connecting(), false);
    QCOMPARE(h.session->currentRoom(), nullptr);
    // Rosters stay, no leave is sent and the resume record stays.
    QCOMPARE(rostersPicture(h.store), u"channel c1: "_s + kMe + u" b; channel c2: x"_s);
    QCOMPARE(h.api.calls, QStringList{u"join channel c1"_s});
    QCOMPARE(h.hooks, QStringList());
    QVERIFY(room->microphoneTracks().first()->isStopped());
    QCOMPARE(room->levelTapCount(), 0);

    // The next join starts afresh.
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // A second room shows that the session had let go of the first; otherwise this join would have
    // answered AlreadyInRoom, as in sameRoomIsNoOp.
    QCOMPARE(h.rooms.roomCount(), 2);
}

void TestVoiceSession::leftRoomEventsNeverTouchTheStore_data() {
    // The events emit the room's signals directly, so they fire even though the room has been
    // left. Several name "me", who is also in the new room, so a handler that is still connected
    // would visibly change the store.
    QTest::addColumn<RoomEvent>("event");
    QTest::newRow("participant connected")
        << RoomEvent([](FakeRoomClient& r) { emit r.participantConnected(remote(u"z"_s)); });
    QTest::newRow("participant disconnected")
        << RoomEvent([](FakeRoomClient& r) { emit r.participantDisconnected(remote(u"me"_s)); });
    QTest::newRow("active speakers") << RoomEvent(
        [](FakeRoomClient& r) { emit r.activeSpeakersChanged({u"me"_s}); });
    QTest::newRow("speaking") << RoomEvent(
        [](FakeRoomClient& r) { emit r.participantSpeakingChanged(u"me"_s, true); });
    QTest::newRow("microphone muted")
        << RoomEvent([](FakeRoomClient& r) { emit r.trackMuted(u"me"_s, microphone(u"m"_s)); });
    QTest::newRow("quality") << RoomEvent(
        [](FakeRoomClient& r) { emit r.connectionQualityChanged(u"me"_s, ConnectionQuality::Lost); });
    QTest::newRow("track subscribed")
        << RoomEvent([](FakeRoomClient& r) { emit r.trackSubscribed(u"z"_s, microphone(u"z-mic"_s)); });
    QTest::newRow("disconnected") << RoomEvent(
        [](FakeRoomClient& r) { emit r.disconnected(RoomDisconnectReason::ConnectionLost); });
}

void TestVoiceSession::leftRoomEventsNeverTouchTheStore() {
    QFETCH(RoomEvent, event);
    Harness h;
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // A QPointer becomes null if the room is deleted, so the check below fails cleanly instead of
    // event() using a dead object.
    QPointer<FakeRoomClient> left = h.rooms.room(0);
    QCOMPARE(h.joinChannel(u"c2"_s), Outcome::Joined);
    // Set to a known value first, so that a stale report of a lost connection would show as a
    // change from "good".
    h.store.setConnectionQuality(ConnectionQuality::Good);
    const QString before = storePicture(h.store);
    QVERIFY(left);

    event(*left);
    QCOMPARE(storePicture(h.store), before);
    QCOMPARE(h.store.connectionQuality(), u"good"_s);
    QCOMPARE(h.session->currentRoom(), static_cast<RoomClient*>(h.rooms.room(1)));
    // Covers the subscribed track: attaching its audio in the old room would not appear in the
    // store picture.
    QCOMPARE(left->calls().filter(u"attachRemoteAudio"_s), QStringList());
}

// --- overlapping joins ---

void TestVoiceSession::overlappingJoins_data() {
    QTest::addColumn<QString>("stage"); // what the first join is waiting for
    QTest::addColumn<QString>("then");  // "join c2" or "leave"
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("connectedRooms");

    const QString inC2 = u"channel c2 - | "_s + kMe + u" | channel c2: "_s + kMe;
    // c1 has not been answered yet when c2 is asked for. Its admission is given back once it
    // arrives, so the leave comes last, and c1 gets neither a room nor a roster.
    QTest::newRow("second join while the first awaits the service")
        << u"service"_s << u"join c2"_s
        << QStringList{u"join channel c1"_s, u"join channel c2"_s, u"leave channel c1"_s} << inC2 << 1;
    // c1 is already admitted here, so it is left before c2 is asked for. Its room had been
    // started, which leaves c1 with an empty roster entry.
    QTest::newRow("second join while the first connects")
        << u"connect"_s << u"join c2"_s
        << QStringList{u"join channel c1"_s, u"leave channel c1"_s, u"join channel c2"_s}
        << u"channel c2 - | "_s + kMe + u" | channel c1: -; channel c2: "_s + kMe << 1;
    // The leave for c1 is sent even though the service had not answered the join when the user
    // left.
    QTest::newRow("leave while the join awaits the service")
        << u"service"_s << u"leave"_s << QStringList{u"join channel c1"_s, u"leave channel c1"_s}
        << u"- - - | - | "_s << 0;
    QTest::newRow("leave while the join connects")
        << u"connect"_s << u"leave"_s << QStringList{u"join channel c1"_s, u"leave channel c1"_s}
        << u"- - - | - | channel c1: -"_s << 0;
}

void TestVoiceSession::overlappingJoins() {
    QFETCH(QString, stage);
    QFETCH(QString, then);
    Harness h;
    // Meant for the first room alone: the second join's room has to connect by itself, or waiting
    // for that join would not end.
    FakeRoomScript held;
    held.connectTiming = FakeRoomScript::Timing::WhenReleased;
    if (stage == u"service")
        h.api.holdJoins = true;
    else
        h.rooms.scriptNextRoom(held);

    // A QCoro task starts at once and runs to its first suspension, so after this line the first
    // join is already waiting at the chosen stage.
    QCoro::Task<Outcome> first = h.session->joinVoiceChannel(u"c1"_s);
    if (stage == u"connect")
        QVERIFY(h.rooms.lastRoom() && h.rooms.lastRoom()->isConnectPending());
    if (then == u"leave") {
        // Started before the release, so that it overtakes the join. Waiting for it here instead
        // would block while the service still holds the answer.
        QCoro::Task<> leaving = h.session->leaveActiveVoiceSession();
        h.api.release(u"channel c1"_s);
        QCoro::waitFor(std::move(leaving));
    } else {
        QCoro::Task<Outcome> second = h.session->joinVoiceChannel(u"c2"_s);
        h.api.release(u"channel c2"_s);
        // The second join is finished before c1 is released, so in the service stage c1's answer
        // arrives late, into a session that already stands in c2.
        QCOMPARE(QCoro::waitFor(std::move(second)), Outcome::Joined);
        h.api.release(u"channel c1"_s);
    }
    // A join that was overtaken reports Superseded, whether a newer join or a leave overtook it.
    QCOMPARE(QCoro::waitFor(std::move(first)), Outcome::Superseded);

    QTEST(h.api.calls, "calls");
    QTEST(storePicture(h.store), "store");
    // Counts over the rooms made so far, so a room that the overtaken join left connected is found
    // even if the session no longer points to it.
    int connected = 0;
    for (int i = 0; i < h.rooms.roomCount(); ++i) {
        if (FakeRoomClient* room = h.rooms.room(i); room && room->isConnected())
            ++connected;
    }
    QTEST(connected, "connectedRooms");
    QCOMPARE(h.store.connecting(), false);
    QTEST(h.session->currentRoom() ? 1 : 0, "connectedRooms");
}

void TestVoiceSession::supersededJoinKeepsTheRoomJoinedAgain() {
    Harness h;
    h.api.holdJoins = true;
    QCoro::Task<Outcome> first = h.session->joinVoiceChannel(u"c1"_s);
    QCoro::Task<Outcome> second = h.session->joinVoiceChannel(u"c2"_s);
    QCoro::Task<Outcome> third = h.session->joinVoiceChannel(u"c1"_s);
    // The first and the third join wait under the same key, and this one release has to answer
    // both of them.
    h.api.release(u"channel c1"_s);
    h.api.release(u"channel c2"_s);
    QCOMPARE(QCoro::waitFor(std::move(first)), Outcome::Superseded);
    QCOMPARE(QCoro::waitFor(std::move(second)), Outcome::Superseded);
    QCOMPARE(QCoro::waitFor(std::move(third)), Outcome::Joined);
    // The first join's admission is the third's: only c2's is given back.
    QCOMPARE(h.api.calls, (QStringList{u"join channel c1"_s, u"join channel c2"_s, u"join channel c1"_s,
                                       u"leave channel c2"_s}));
    QCOMPARE(h.store.activeChannelId(), u"c1"_s);
    QVERIFY(h.rooms.lastRoom()->isConnected());
}

// --- room events in the current room ---

void TestVoiceSession::roomEvents_data() {
    QTest::addColumn<RoomEvent>("event");
    QTest::addColumn<QString>("participants");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("hooks");

    // The session before each event: the user first, then b, with no flags. Rows that change
    // nothing expect exactly this.
    const QString start = kMe + u" b:Bea"_s;
    QTest::newRow("someone joins") << RoomEvent([](FakeRoomClient& r) { r.joinRemote(remote(u"c"_s)); })
                                   << start + u" c"_s << u"unknown"_s << QStringList{u"sound join"_s};
    QTest::newRow("someone leaves") << RoomEvent([](FakeRoomClient& r) { r.leaveRemote(u"b"_s); }) << kMe
                                    << u"unknown"_s << QStringList{u"sound leave"_s};
    QTest::newRow("active speakers") << RoomEvent([](FakeRoomClient& r) { r.setActiveSpeakers({u"b"_s}); })
                                     << kMe + u" b:Bea[S]"_s << u"unknown"_s << QStringList();
    QTest::newRow("speaking changed") << RoomEvent([](FakeRoomClient& r) { r.setSpeaking(u"me"_s, true); })
                                      << kMe + u"[S] b:Bea"_s << u"unknown"_s << QStringList();
    QTest::newRow("remote microphone muted")
        << RoomEvent([](FakeRoomClient& r) { r.setRemoteMicrophoneEnabled(u"b"_s, false); })
        << kMe + u" b:Bea[M]"_s << u"unknown"_s << QStringList();
    for (const auto& [quality, name] : {std::pair{ConnectionQuality::Excellent, "excellent"},
                                        {ConnectionQuality::Good, "good"},
                                        {ConnectionQuality::Poor, "poor"},
                                        {ConnectionQuality::Lost, "lost"}}) {
        // quality is captured by value because the lambda runs later, in the test body, when the
        // loop variables no longer exist.
        QTest::addRow("own quality %s", name)
            << RoomEvent([quality](FakeRoomClient& r) { r.setConnectionQuality(u"me"_s, quality); }) << start
            << QString::fromLatin1(name) << QStringList();
    }
    // The store's quality is the user's own, so a lost connection for b must leave it at
    // "unknown", its value before any report.
    QTest::newRow("someone else's quality")
        << RoomEvent([](FakeRoomClient& r) { r.setConnectionQuality(u"b"_s, ConnectionQuality::Lost); })
        << start << u"unknown"_s << QStringList();
}

void TestVoiceSession::roomEvents() {
    QFETCH(RoomEvent, event);
    Harness h;
    h.scriptRemotes({remote(u"b"_s, u"Bea"_s)});
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    // The join's own sound would otherwise be counted together with the one expected for someone
    // who joins.
    h.hooks.clear();

    event(*h.rooms.lastRoom());
    QTEST(picture(h.store.participants()), "participants");
    QCOMPARE(picture(h.store.channelParticipants(u"c1"_s)), picture(h.store.participants()));
    QTEST(h.store.connectionQuality(), "quality");
    QTEST(h.hooks, "hooks");
}

void TestVoiceSession::remoteAudio_data() {
    QTest::addColumn<bool>("deafened");
    QTest::newRow("hearing") << false;
    QTest::newRow("deafened: nothing attached") << true;
}

void TestVoiceSession::remoteAudio() {
    QFETCH(bool, deafened);
    Harness h;
    RoomParticipant b = remote(u"b"_s);
    b.publications.append(
        {.trackSid = u"b-share-audio"_s, .source = TrackSource::ScreenShareAudio, .hasTrack = true});
    h.scriptRemotes({b});
    // Set before the join, so the choice to attach is tested both for b, found in the room, and
    // for c, who arrives later.
    h.store.setDeafened(deafened);
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    FakeRoomClient* room = h.rooms.lastRoom();
    room->joinRemote(remote(u"c"_s));

    const bool hearing = !deafened;
    QCOMPARE(room->isAudioAttached(u"b"_s, TrackSource::Microphone), hearing);
    QCOMPARE(room->isAudioAttached(u"b"_s, TrackSource::ScreenShareAudio), hearing);
    QCOMPARE(room->isAudioAttached(u"c"_s, TrackSource::Microphone), hearing);
    // A speaking monitor for each attached microphone, one for the own microphone.
    QCOMPARE(room->levelTapCount(), hearing ? 3 : 1);

    // Ending b's microphone takes its monitor along, from 3 to 2. When deafened there was none for
    // b, so the count stays at 1.
    room->unpublishRemoteTrack(u"b"_s, TrackSource::Microphone);
    QCOMPARE(room->levelTapCount(), hearing ? 2 : 1);
    // c takes its monitor along when leaving, so both cases end with the user's own.
    room->leaveRemote(u"c"_s);
    QCOMPARE(room->levelTapCount(), 1);
}

// --- speaking ---

void TestVoiceSession::speakingMonitors_data() {
    QTest::addColumn<QString>("who");
    QTest::newRow("remote") << u"b"_s;
    QTest::newRow("local") << u"me"_s;
}

void TestVoiceSession::speakingMonitors() {
    QFETCH(QString, who);
    Harness h;
    h.scriptRemotes({remote(u"b"_s)});
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    FakeRoomClient* room = h.rooms.lastRoom();
    // The own microphone is fed through the published track and a remote one by identity, so the
    // same steps below test both paths.
    const auto feed = [&](const Frame& samples) {
        const std::span<const float> frame(samples);
        if (who == u"me")
            room->feedLocalAudio(room->publishedMicrophone(), frame);
        else
            room->feedRemoteAudio(who, TrackSource::Microphone, frame);
    };
    // Reads the store afresh on each call. The pointer is not checked, so the participant must be
    // present, which the join has ensured.
    const auto speaking = [&] { return h.store.participant(who)->isSpeaking; };
    // Connected after the join, so the count covers speaking changes and not the setup.
    int writes = 0;
    QObject::connect(&h.store, &VoiceStore::participantsChanged, [&] { ++writes; });

    feed(kLoud);
    // The level may reach the store through the event loop after feed() has returned, so the check
    // is repeated for a while.
    QTRY_VERIFY(speaking());
    QCOMPARE(writes, 1);
    feed(kLoud);
    // Puts the clock 179 ms after the last loud frame, where speaking must still hold. The 2 ms
    // added further down make it 181, where the next quiet frame must end it.
    h.now += std::chrono::milliseconds(179);
    feed(kQuiet);
    // Gives a wrong change the chance to arrive. Without this the next check could pass simply
    // because nothing had been handled yet.
    QCoreApplication::processEvents();
    QVERIFY(speaking());
    QCOMPARE(writes, 1); // written on change only
    h.now += std::chrono::milliseconds(2);
    feed(kQuiet);
    QTRY_VERIFY(!speaking());
    QCOMPARE(writes, 2);

    // Muted: never speaking, however loud.
    if (who == u"me")
        QCoro::waitFor(h.session->syncServerVoiceMuteState(u"s1"_s, true));
    else
        room->setRemoteMicrophoneEnabled(who, false);
    // Confirms that the mute has taken effect before the loud frame is fed, as silence would
    // otherwise prove nothing about muting.
    QVERIFY(h.store.participant(who)->isMuted);
    feed(kLoud);
    // A repeated check would succeed at once here, since the value starts out false; handling the
    // events first makes the check mean something.
    QCoreApplication::processEvents();
    QVERIFY(!speaking());
}

// --- server mute ---

void TestVoiceSession::serverMute_data() {
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("storeMuted");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<QString>("microphoneCall");

    QTest::newRow("muted in the session's server")
        << u"s1"_s << true << true
        << QStringList{u"info: You are server-muted in this server. You can keep listening."_s}
        << u"setMicrophoneEnabled false"_s;
    // The microphone is already open, but the sync still sets it to enabled. No toast is shown, as
    // only a mute is announced.
    QTest::newRow("unmuted in the session's server")
        << u"s1"_s << false << false << QStringList() << u"setMicrophoneEnabled true"_s;
    // The session is in c1 on s1, so a mute on s2 leaves the store, the toasts and the room's
    // microphone alone.
    QTest::newRow("another server") << u"s2"_s << true << false << QStringList() << QString();
}

void TestVoiceSession::serverMute() {
    QFETCH(QString, serverId);
    QFETCH(bool, muted);
    Harness h;
    QCOMPARE(h.joinChannel(u"c1"_s), Outcome::Joined);
    FakeRoomClient* room = h.rooms.lastRoom();
    // The join has already made microphone calls of its own; the comparison looks only at those
    // added after this point.
    const qsizetype callsBefore = room->calls().size();

    QCoro::waitFor(h.session->syncServerVoiceMuteState(serverId, muted));
    QTEST(h.store.isMuted(), "storeMuted");
    QTEST(h.toasts, "toasts");
    QTEST(room->calls().mid(callsBefore).join(u' '), "microphoneCall");
}

// --- conversation rosters ---

void TestVoiceSession::conversationRoster_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("roster");
    QTest::newRow("answered") << true << u"conversation k1: a b"_s;
    // With no roster scripted for k1 the request fails. The roster is then emptied and not left at
    // its old state.
    QTest::newRow("failed: emptied") << false << u"conversation k1: -"_s;
}

void TestVoiceSession::conversationRoster() {
    QFETCH(bool, answers);
    Harness h;
    // The old entry must be gone in both cases, which shows that a refresh replaces the roster and
    // does not add to it.
    h.store.setConversationParticipantsSnapshot({u"k1"_s}, {{u"k1"_s, voicers({u"old"_s})}});
    if (answers)
        h.api.conversationRosters.insert(u"k1"_s, voicers({u"a"_s, u"b"_s}));
    QCoro::waitFor(h.session->refreshConversationVoiceParticipants(u"k1"_s));
    QTEST(rostersPicture(h.store), "roster");
    QVERIFY(QCoro::waitFor(h.session->pingConversationVoice(u"k1"_s)).ok());
    // No join was made, so both requests work without a session. The ping does not fetch the
    // roster a second time.
    QCOMPARE(h.api.calls, (QStringList{u"participants k1"_s, u"ping k1"_s}));
}

// --- hub voice-state events ---

void TestVoiceSession::hubVoiceState_data() {
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<QString>("store");

    // In c1: the user muted, b speaking; c2 has x.
    const auto joined = [](const char* channel, const char* user, const char* name) {
        return QJsonObject{
            {"channelId", channel}, {"userId", user}, {"action", "joined"}, {"displayName", name}};
    };
    // The hub's report of the user's own join must not act as a new arrival: me stays first and
    // muted, and just the name changes.
    QTest::newRow("own echo: name merged, place and flags kept")
        << joined("c1", "me", "Me Again")
        << u"channel c1 - | me:Me Again[M] b[S] | channel c1: me:Me Again[M] b[S]; channel c2: x"_s;
    QJsonObject withAvatar = joined("c1", "b", "Bea");
    withAvatar.insert("avatarUrl", "https://a/b.png");
    QTest::newRow("someone present: name and avatar merged")
        << withAvatar
        << u"channel c1 - | me[M] b:Bea@https://a/b.png[S] | channel c1: me[M] b:Bea@https://a/b.png[S]; channel c2: x"_s;
    QTest::newRow("newcomer appended")
        << joined("c1", "n", "Nur")
        << u"channel c1 - | me[M] b[S] n:Nur | channel c1: me[M] b[S] n:Nur; channel c2: x"_s;
    // The user also appears in c2's roster, for instance through another device, but the session
    // stays in c1 with its list unchanged.
    QTest::newRow("another room: only its roster")
        << joined("c2", "me", "Me")
        << u"channel c1 - | me[M] b[S] | channel c1: me[M] b[S]; channel c2: x me:Me"_s;
    // A leave needs no name. b disappears from the session's list and from c1's roster, and c2 is
    // untouched.
    QTest::newRow("left") << QJsonObject{{"channelId", "c1"}, {"userId", "b"}, {"action", "left"}}
                          << u"channel c1 - | me[M] | channel c1: me[M]; channel c2: x"_s;
}

void TestVoiceSession::hubVoiceState() {
    QFETCH(QJsonObject, event);
    VoiceStore store;
    store.setActiveChannel(u"c1"_s);
    // The user is muted and b is speaking, so a merge that resets the flags would show in the
    // picture.
    store.setParticipants({voicer(u"me"_s, {}, true), voicer(u"b"_s, {}, false, true)});
    // The snapshot names c2 alone, so the roster that c1 got from the session stays as it is.
    store.setChannelParticipantsSnapshot({u"c2"_s}, {{u"c2"_s, voicers({u"x"_s})}});
    applyVoiceStateEvent(store, event, false);
    QTEST(storePicture(store), "store");
}

QTEST_MAIN(TestVoiceSession)
#include "tst_voice_session.moc"
