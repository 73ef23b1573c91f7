/*
 * Runs whole signed-in sessions against a real service process and checks both ends of voice: what
 * the client's stores and toasts show, and what the service has recorded. Most slots build one or
 * two VoiceClients, act through a session or through plain HTTP requests as another user, then
 * poll a store until the hub event has arrived. The reload slots drive a full App instead, because
 * they need the same app before and after its views are rebuilt. One service and its seeded data
 * are shared by all slots, so whatever a slot deletes or leaves on the service stays that way for
 * the slots after it.
 */
#include "hub/hub_event_table.h"
#include "local_service_process.h"
#include "net/secret_backend.h"
#include "no_shell.h"
#include "session/app.h"
#include "session_client.h"
#include "state/storage_keys.h"
#include "test_http_client.h"
#include "voice/pending_leave_list.h"
#include "voice/testing/fake_room_client.h"
#include "voice/voice_resume_record.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// Hub events and joins cross two processes; a loaded machine can take seconds.
constexpr int kHubWait = 20000;

// A signed-in session whose voice rooms are fakes that connect at once.
struct VoiceClient {
    // Declared before the session so that it is destroyed after it: members go in reverse order,
    // and the session holds a factory taken from this object.
    FakeRoomFactory rooms;
    SessionClient session;

    // The factory is put in place here, ahead of start(), so that no join can run before it is
    // set.
    explicit VoiceClient(const QUrl& origin)
        : session(origin) {
        session.roomFactory = rooms.factory();
    }

    // Must succeed before the other helpers are used, since they read the signed-in session. The
    // script is set after sign-in because the user's id is not known earlier, and before any join
    // because a join is what creates a room.
    bool start(const QString& username) {
        if (!session.start(username))
            return false;
        // The room knows the user by his id, as the media server would.
        FakeRoomScript script;
        script.localParticipant = {.identity = userId(), .name = username};
        rooms.setScript(script);
        const ToastStore* toastStore = session.session->frame()->toasts();
        // Toasts time out and leave the store, so they are copied on insertion, not read from the
        // store later. The lambda holds a pointer to this client, so the client must stay where it
        // is after start().
        QObject::connect(toastStore, &ToastStore::rowsInserted, toastStore,
                         [this, toastStore](const QModelIndex&, int first, int last) {
                             // The model signal gives an inclusive range: first 2 and last 3 means
                             // the two rows 2 and 3.
                             for (int row = first; row <= last; ++row) {
                                 const QModelIndex index = toastStore->index(row);
                                 shownToasts[toastStore->data(index, ToastStore::KindRole).toString()].append(
                                     toastStore->data(index, ToastStore::MessageRole).toString());
                             }
                         });
        return true;
    }
    // Signed in, with the server open and its voice channel joined.
    bool enter(const QString& username, const QString& serverName, const QString& channelName) {
        // The order matters, and the && chain stops at the first failure: no server is opened
        // without a sign-in, and no join is tried in a server that did not open.
        return start(username) && open(serverName) &&
               join(serverName, channelName) == VoiceJoinOutcome::Joined;
    }
    QString userId() const { return session.session->account()->auth()->userId(); }
    Voice& voice() const { return *session.session->voice(); }
    VoiceStore& store() const { return *voice().store(); }
    bool open(const QString& serverName) {
        // waitFor() runs an event loop until the coroutine ends, so hub events and queued signals
        // can be handled while a helper looks blocked.
        return QCoro::waitFor(
            session.session->community()->loader()->openServer(session.serverId(serverName)));
    }
    VoiceJoinOutcome join(const QString& serverName, const QString& channelName) {
        return QCoro::waitFor(
            voice().session()->joinVoiceChannel(session.channelId(serverName, channelName)));
    }
    // Every toast shown since start(), whether or not it has timed out since.
    QStringList toasts(const QString& kind) const { return shownToasts.value(kind); }

    // Messages by toast kind, in the order they were shown. A kind that was never shown reads as
    // an empty list, which is what the "no error" checks rely on.
    QHash<QString, QStringList> shownToasts;
};

// Keeps the store's order and any duplicates. The tests only ask whether an id is contained.
QStringList userIds(const QList<VoiceParticipant>& participants) {
    QStringList ids;
    for (const VoiceParticipant& p : participants)
        ids.append(p.userId);
    return ids;
}

} // namespace

// The voice session inside whole signed-in sessions against the local service: what other
// clients see, the hub events that move or end a session, sign-out and the rejoin after a reload.
class TestVoiceSessionE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Plain HTTP access beside the app sessions, used to act as another user and to read what the
    // service itself holds. Created after the service has started, because it needs the base URL.
    std::unique_ptr<TestHttpClient> m_control;
    NoShell m_shell;

    // Logs in anew on each call, so a token is never kept between slots. A reply without an access
    // token yields an empty string.
    QString tokenOf(const QString& username) {
        return m_control
            ->post(u"/api/auth/login"_s, QJsonObject{{"identifier", username}, {"password", "demo-password"}})
            .json()
            .value("accessToken"_L1)
            .toString();
    }
    // How many requests with this method and path the service has counted. A reply without a count
    // reads as 0. Both values go in through a single arg() call, so a percent sign in the path
    // cannot be taken for a placeholder.
    int requestCount(const QString& method, const QString& path) {
        return m_control->get(u"/api/_test/request-count?method=%1&path=%2"_s.arg(method, path))
            .json()
            .value("count"_L1)
            .toInt();
    }
    // The service's roster of a voice channel, as a member of its server reads it.
    QStringList serviceRoster(const QString& serverId, const QString& channelId) {
        // Read with the token of "demo", so it suits only servers whose voice state that user may
        // read. A channel missing from the reply and a channel with nobody in it both give an
        // empty list.
        const QJsonArray state = m_control
                                     ->get(u"/api/servers/%1/voice-state"_s.arg(serverId),
                                           TestHttpClient::bearer(tokenOf(u"demo"_s)))
                                     .jsonArray();
        QStringList ids;
        for (const QJsonValue& entry : state) {
            if (entry["channelId"_L1].toString() != channelId)
                continue;
            for (const QJsonValue& participant : entry["participants"_L1].toArray())
                ids.append(participant["userId"_L1].toString());
        }
        return ids;
    }
    // Moves a member as "demo" and returns the bare HTTP status, so that the caller can tell a
    // refused request from a move the client did not follow.
    int moveMember(const QString& serverId, const QString& userId, const QString& channelId) {
        return m_control
            ->send("PUT", u"/api/servers/%1/members/%2/voice-channel"_s.arg(serverId, userId),
                   QJsonDocument(QJsonObject{{"channelId", channelId}}).toJson(),
                   TestHttpClient::bearer(tokenOf(u"demo"_s)))
            .status;
    }

    // An app whose sessions get fake rooms, with `username` signed in.
    std::unique_ptr<App> signedInApp(const QString& username, FakeRoomFactory& rooms) {
        // Both endpoints point at the one local service. The factory comes from the caller's
        // object, which is why callers declare their FakeRoomFactory before the app and so destroy
        // it after the app.
        App::Config config{QString(), Endpoints{m_service->baseUrl(), m_service->baseUrl()}, nullptr,
                           u"0.1.7"_s, rooms.factory()};
        auto app = std::make_unique<App>(std::move(config), m_shell);
        QCoro::waitFor(app->start());
        // Logs in through the session's own API and then stores the result by hand. A refused
        // login returns null, so callers verify the pointer before they use it.
        const auto login = QCoro::waitFor(app->session()->api()->post(
            u"/auth/login"_s, QJsonObject{{"identifier", username}, {"password", "demo-password"}}));
        if (!login.ok())
            return nullptr;
        const auto record = SessionRecord::fromJson(login.value().toObject());
        app->session()->account()->auth()->setAuth(record->user, record->accessToken, record->refreshToken);
        FakeRoomScript script;
        // The identity comes from the login reply, so it can be scripted only now. It is still in
        // time, as no room has been created yet.
        script.localParticipant = {.identity = record->user["id"_L1].toString(), .name = username};
        rooms.setScript(script);
        return app;
    }
    static void startPage(App& app) { QCoro::waitFor(app.session()->community()->loader()->startMainPage()); }
    // Starts the page, then joins a voice channel of the last server: one the page does not open
    // first.
    static void joinVoiceInLastServer(App& app, QString& serverId, QString& channelId) {
        // The ids come back through references because QVERIFY and QCOMPARE need a function that
        // returns void. A failed check leaves only this helper, so callers must test
        // QTest::currentTestFailed() before they go on.
        startPage(app);
        CommunityStore& community = *app.session()->community()->store();
        // With a single server the last would also be the first, and a reload that followed the
        // record could not be told from one that opened the default.
        QVERIFY(community.serverCount() > 1);
        serverId = community.servers().last().id;
        QVERIFY(QCoro::waitFor(app.session()->community()->loader()->openServer(serverId)));
        // There is no break, so the last voice channel in the list is taken. If the server has
        // none, the id stays empty and the check below fails.
        for (const ChannelRecord& channel : community.channels(serverId)) {
            if (channel.isVoice())
                channelId = channel.id;
        }
        QVERIFY(!channelId.isEmpty());
        QCOMPARE(QCoro::waitFor(app.session()->voice()->session()->joinVoiceChannel(channelId)),
                 VoiceJoinOutcome::Joined);
    }
    static void reload(App& app) {
        // The spy has to exist before the call. wait() counts only emissions that come after it
        // starts, so this relies on the signal arriving once reloadViews() has returned. Callers
        // fetch app.session() again afterwards and keep no pointer from before.
        QSignalSpy reloaded(&app, &App::reloaded);
        app.reloadViews();
        QVERIFY(reloaded.wait());
    }

private slots:
    // Runs once, ahead of all slots. If the service does not start, the failed check makes Qt Test
    // skip the slots, so none of them runs without a service.
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    // Client a acts and client b only watches. Both open the server, and each expectation about a
    // is read from b's store, so it holds only if the change has travelled through the service.
    void anotherMembersSidebarFollowsJoinSwitchAndLeave() {
        VoiceClient a(m_service->baseUrl());
        VoiceClient b(m_service->baseUrl());
        QVERIFY(a.start(u"priya.nair"_s));
        QVERIFY(b.start(u"mateo"_s));
        const QString community = u"Zephrin Community"_s;
        QVERIFY(a.open(community));
        QVERIFY(b.open(community));
        const QString lounge = b.session.channelId(community, u"Lounge"_s);
        const QString pairing = b.session.channelId(community, u"Pair programming"_s);

        QCOMPARE(a.join(community, u"Lounge"_s), VoiceJoinOutcome::Joined);
        QTRY_VERIFY_WITH_TIMEOUT(userIds(b.store().channelParticipants(lounge)).contains(a.userId()),
                                 kHubWait);

        // A switch is a second join with no leave in between.
        QCOMPARE(a.join(community, u"Pair programming"_s), VoiceJoinOutcome::Joined);
        QTRY_VERIFY_WITH_TIMEOUT(userIds(b.store().channelParticipants(pairing)).contains(a.userId()),
                                 kHubWait);
        // No wait here: once b sees a in the new channel, the old entry must be gone as well, so a
        // user is not left listed in two channels.
        QVERIFY(!userIds(b.store().channelParticipants(lounge)).contains(a.userId()));
        // The session may have destroyed the first room or only disconnected it. Either counts as
        // having left.
        QVERIFY(a.rooms.room(0) == nullptr || !a.rooms.room(0)->isConnected());

        QCoro::waitFor(a.voice().session()->leaveVoiceChannel());
        QTRY_VERIFY_WITH_TIMEOUT(!userIds(b.store().channelParticipants(pairing)).contains(a.userId()),
                                 kHubWait);
        // The service is asked only after b has seen the leave, so one read without polling is
        // enough.
        QVERIFY(!serviceRoster(a.session.serverId(community), pairing).contains(a.userId()));

        // A call in a conversation both are in shows in the other's conversation roster.
        const QJsonArray conversations =
            m_control->get(u"/api/conversations"_s, TestHttpClient::bearer(tokenOf(u"priya.nair"_s)))
                .jsonArray();
        // The last group in the list wins. A conversation of another type would not do, and
        // without a group the check below stops the slot.
        QString group;
        for (const QJsonValue& c : conversations) {
            if (c["type"_L1].toString() == u"group")
                group = c["id"_L1].toString();
        }
        QVERIFY(!group.isEmpty());
        QCOMPARE(QCoro::waitFor(a.voice().session()->joinConversationVoice(group)), VoiceJoinOutcome::Joined);
        QTRY_VERIFY_WITH_TIMEOUT(userIds(b.store().conversationParticipants(group)).contains(a.userId()),
                                 kHubWait);
        QCoro::waitFor(a.voice().session()->leaveConversationVoice());
        QTRY_VERIFY_WITH_TIMEOUT(!userIds(b.store().conversationParticipants(group)).contains(a.userId()),
                                 kHubWait);
    }

    void aModeratorsMoveLandsTheMemberInTheTargetRoom() {
        VoiceClient member(m_service->baseUrl());
        const QString community = u"Zephrin Community"_s;
        QVERIFY(member.enter(u"jonas.berg"_s, community, u"Lounge"_s));
        const QString target = member.session.channelId(community, u"Pair programming"_s);

        QCOMPARE(moveMember(member.session.serverId(community), member.userId(), target), 204);

        // The active channel can change while the connect is still running, so the end of
        // connecting is awaited separately before the rooms are inspected.
        QTRY_COMPARE_WITH_TIMEOUT(member.store().activeChannelId(), target, kHubWait);
        QTRY_VERIFY_WITH_TIMEOUT(!member.store().connecting(), kHubWait);
        // One room for Lounge and one for the target. A third would mean that the move was joined
        // twice.
        QCOMPARE(member.rooms.roomCount(), 2);
        QVERIFY(member.rooms.lastRoom()->isConnected());
        QVERIFY(member.toasts(u"error"_s).isEmpty());
        // Polled because the service may list the member later than the client reports the
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT(
            serviceRoster(member.session.serverId(community), target).contains(member.userId()), kHubWait);
    }

    void aMoveWhoseJoinFailsShowsOneToast() {
        VoiceClient member(m_service->baseUrl());
        const QString community = u"Zephrin Community"_s;
        QVERIFY(member.enter(u"ayse.yilmaz"_s, community, u"Lounge"_s));
        // Scripted after enter(), so that the Lounge room still connects and the failure hits the
        // room made for the move.
        FakeRoomScript refused;
        refused.connectOutcome = FakeRoomScript::Outcome::Fail;
        member.rooms.scriptNextRoom(refused);

        QCOMPARE(moveMember(member.session.serverId(community), member.userId(),
                            member.session.channelId(community, u"Pair programming"_s)),
                 204);

        // Back to idle once the target room refused the connect, with the move's toast only.
        QTRY_COMPARE_WITH_TIMEOUT(member.rooms.roomCount(), 2, kHubWait);
        QTRY_VERIFY_WITH_TIMEOUT(member.store().activeScope().isEmpty() && !member.store().connecting(),
                                 kHubWait);
        // Compares the whole list, so a separate toast for the failed join next to the move's own
        // would not match.
        QTRY_COMPARE_WITH_TIMEOUT(member.toasts(u"error"_s),
                                  QStringList{u"The voice channel could not be changed."_s}, kHubWait);
    }

    void aRemovedServerEndsTheVoiceSessionInIt() {
        VoiceClient member(m_service->baseUrl());
        const QString studio = u"Design Studio"_s;
        QVERIFY(member.enter(u"hana.sato"_s, studio, u"Studio"_s));
        // Looked up while the server still exists, because the id is found by the server and
        // channel names.
        const QString channel = member.session.channelId(studio, u"Studio"_s);
        const QString leavePath = u"/api/channels/%1/voice/leave"_s.arg(channel);
        // The baseline: entering the channel has sent no leave, so a count seen later must come
        // from the removal.
        QCOMPARE(requestCount(u"POST"_s, leavePath), 0);

        // Another user deletes the server, so the member learns of it from the service and not
        // from an action of his own. Integer division accepts any success status: 204 / 100 is 2,
        // while 404 / 100 is 4.
        QCOMPARE(m_control
                         ->deleteResource(u"/api/servers/"_s + member.session.serverId(studio),
                                          TestHttpClient::bearer(tokenOf(u"elif-demir"_s)))
                         .status /
                     100,
                 2);

        // At least one and not exactly one, because a leave that failed is sent again.
        QTRY_VERIFY_WITH_TIMEOUT(requestCount(u"POST"_s, leavePath) >= 1, kHubWait);
        QTRY_VERIFY_WITH_TIMEOUT(member.store().activeScope().isEmpty(), kHubWait);
        // The channel is gone with its server: the service's 404 ends the retries too.
        QTRY_VERIFY_WITH_TIMEOUT(pending_leave_list::read(member.session.client.localStorage).isEmpty(),
                                 kHubWait);
        QVERIFY(member.rooms.lastRoom() == nullptr || !member.rooms.lastRoom()->isConnected());
    }

    void signOutLeavesTheRoomBeforeTheHubStops() {
        VoiceClient member(m_service->baseUrl());
        const QString games = u"Game Night"_s;
        QVERIFY(member.enter(u"kwame"_s, games, u"Squad 2"_s));
        const QString leavePath =
            u"/api/channels/%1/voice/leave"_s.arg(member.session.channelId(games, u"Squad 2"_s));
        // Starts at -1 so that a hook that never ran differs from a hub that stopped before the
        // leave, which would give 0. Two leaves would give 2.
        int leavesWhenTheHubStopped = -1;
        // The count is taken inside the hook, at the moment the hub stops. Read after sign-out it
        // would be 1 in either order and prove nothing.
        member.session.client.hooks.onStop = [&] {
            leavesWhenTheHubStopped = requestCount(u"POST"_s, leavePath);
        };

        QCoro::waitFor(member.session.session->signOut(true));

        QCOMPARE(leavesWhenTheHubStopped, 1);
        QVERIFY(member.store().activeScope().isEmpty());
        // A record left behind would tell the next page to rejoin a room the user has signed out
        // of.
        QVERIFY(!voice_resume_record::read(member.session.client.sessionStorage));
    }

    // The hub events that act on the voice session act only on its own room.
    void hubEventsAboutAnotherRoomLeaveTheSessionAlone() {
        VoiceClient member(m_service->baseUrl());
        const QString games = u"Game Night"_s;
        QVERIFY(member.enter(u"sofia.rossi"_s, games, u"Squad 2"_s));
        const QString squad2 = member.session.channelId(games, u"Squad 2"_s);
        // Events are dispatched straight into the client's table, without the service, so the test
        // can send ones that do not fit the user's current room.
        HubEventTable& events = member.session.session->hub()->events();

        // A late move out of a room the user already left.
        events.dispatch(
            u"VoiceChannelMoveRequested"_s,
            QJsonArray{QJsonObject{{"fromChannelId", member.session.channelId(games, u"Squad 1"_s)},
                                   {"toChannelId", member.session.channelId(games, u"AFK"_s)}}});
        // A server mute in a server whose room the user is not in.
        events.dispatch(u"ServerMuteStateChanged"_s,
                        QJsonArray{QJsonObject{{"serverId", "another-server"}, {"isMuted", true}}});
        // Nothing observable marks an event that was ignored, so this gives a wrongly started move
        // or mute time to show before the checks.
        QTest::qWait(200);

        QCOMPARE(member.store().activeChannelId(), squad2);
        // Still the room from enter(). Following the stray move would have created a second.
        QCOMPARE(member.rooms.roomCount(), 1);
        QVERIFY(!member.store().isMuted());

        // The same mute in the room's own server mutes the microphone, and the user hears why.
        events.dispatch(
            u"ServerMuteStateChanged"_s,
            QJsonArray{QJsonObject{{"serverId", member.session.serverId(games)}, {"isMuted", true}}});
        QTRY_VERIFY_WITH_TIMEOUT(member.store().isMuted(), kHubWait);
        // Exactly one entry, so the earlier mute for the other server has not shown a toast
        // either.
        QCOMPARE(member.toasts(u"info"_s),
                 QStringList{u"You are server-muted in this server. You can keep listening."_s});
    }

    void aCallPingRefreshesTheOthersRosterAndInvitesThem() {
        VoiceClient caller(m_service->baseUrl());
        VoiceClient callee(m_service->baseUrl());
        QVERIFY(caller.start(u"demo"_s));
        QVERIFY(callee.start(u"jonas.berg"_s));
        QString group;
        for (const QJsonValue& c :
             m_control->get(u"/api/conversations"_s, TestHttpClient::bearer(tokenOf(u"demo"_s)))
                 .jsonArray()) {
            if (c["type"_L1].toString() == u"group")
                group = c["id"_L1].toString();
        }
        QVERIFY(!group.isEmpty());
        QCOMPARE(QCoro::waitFor(caller.voice().session()->joinConversationVoice(group)),
                 VoiceJoinOutcome::Joined);
        QTRY_VERIFY_WITH_TIMEOUT(
            userIds(callee.store().conversationParticipants(group)).contains(caller.userId()), kHubWait);
        // A roster gone stale, as after a missed event.
        callee.store().setConversationParticipantsSnapshot({group}, {});

        QVERIFY(QCoro::waitFor(caller.voice().session()->pingConversationVoice(group)));

        QTRY_VERIFY_WITH_TIMEOUT(
            userIds(callee.store().conversationParticipants(group)).contains(caller.userId()), kHubWait);
        QTRY_COMPARE_WITH_TIMEOUT(callee.toasts(u"info"_s),
                                  QStringList{u"Demo User is inviting you to voice chat for Release crew"_s},
                                  kHubWait);
        // Checked after the callee's toast has arrived, when the ping has made its round, so an
        // invitation shown to the caller himself would be likely to have appeared.
        QVERIFY(caller.toasts(u"info"_s).isEmpty());
    }

    void aReloadRejoinsTheSameChannelWithItsServerOpen() {
        // Lives outside the app, so it counts the rooms made before and after the reload together.
        FakeRoomFactory rooms;
        auto app = signedInApp(u"demo"_s, rooms);
        QVERIFY(app);
        QString serverId, channelId;
        joinVoiceInLastServer(*app, serverId, channelId);
        if (QTest::currentTestFailed())
            return;

        reload(*app);
        startPage(*app);

        // The joined server was the last in the list, so finding it active shows that the page
        // followed the record and did not fall back to the first server. It needs no wait, unlike
        // the voice join below.
        QCOMPARE(app->session()->community()->store()->activeServerId(), serverId);
        QTRY_COMPARE_WITH_TIMEOUT(app->session()->voice()->store()->activeChannelId(), channelId, kHubWait);
        QTRY_VERIFY_WITH_TIMEOUT(!app->session()->voice()->store()->connecting(), kHubWait);
        // One room from before the reload and one from the rejoin.
        QCOMPARE(rooms.roomCount(), 2);
        QVERIFY(rooms.lastRoom()->isConnected());
    }

    // A record that cannot be followed opens the first server and joins nothing.
    void aReloadWithoutAResumableRecordOpensTheFirstServer_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("leaveTheServer"); // else the record is replaced by junk
        // Each row has its own user, because this one really gives up the membership, and the
        // service keeps that for the rest of the run.
        QTest::newRow("server left meanwhile") << u"jonas.berg"_s << true;
        QTest::newRow("corrupt record") << u"mateo"_s << false;
    }
    void aReloadWithoutAResumableRecordOpensTheFirstServer() {
        QFETCH(QString, username);
        QFETCH(bool, leaveTheServer);
        FakeRoomFactory rooms;
        auto app = signedInApp(username, rooms);
        QVERIFY(app);
        QString serverId, channelId;
        joinVoiceInLastServer(*app, serverId, channelId);
        if (QTest::currentTestFailed())
            return;

        reload(*app);
        // Between the pages: the user leaves that server elsewhere, or the record is damaged.
        if (leaveTheServer) {
            QCOMPARE(m_control
                             ->deleteResource(u"/api/servers/%1/membership"_s.arg(serverId),
                                              TestHttpClient::bearer(tokenOf(username)))
                             .status /
                         100,
                     2);
        } else {
            // The JSON breaks off after a comma, so it cannot be parsed. The scope it names is a
            // plausible one, which leaves the broken syntax as the reason to reject it.
            app->sessionStorage().setItem(storage_keys::voiceResume, u"{\"scope\":\"channel\","_s);
        }
        startPage(*app);

        // Read after the page has started, since leaving a server changes the list that first()
        // looks at.
        const QString first = app->session()->community()->store()->servers().first().id;
        QCOMPARE(app->session()->community()->store()->activeServerId(), first);
        QVERIFY(app->session()->voice()->store()->activeScope().isEmpty());
        // Only the room joined before the reload. A second would mean that a rejoin was tried.
        QCOMPARE(rooms.roomCount(), 1);
    }
};

// Needs no GUI application, only an event loop. The .moc include that follows is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVoiceSessionE2e)
#include "tst_voice_session_e2e.moc"
