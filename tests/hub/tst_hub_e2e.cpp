/*
 * Runs the realtime client against a local service process and checks how it connects, joins
 * groups, recovers and stops. A test signs in a client, states wishes with the join calls, waits
 * for groupsSynced, and then compares the service's own log and request counts with the client's
 * state. The control client provokes drops, failed requests and refusals. One service serves the
 * whole run, so counts and logs keep growing; tests therefore compare differences or the latest
 * connection, and a few depend on the order in which they run.
 */
#include "client_fixture.h"
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "no_shell.h"
#include "session/app.h"
#include "session/session.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace std::chrono_literals;

namespace {
// The order a full sync is expected to join in: servers as wished, then the channel, then the
// conversation. Several tests compare the log with this list or its beginning.
const QStringList kGroupsInOrder{"server:s1", "server:s2", "channel:ch1", "conversation:cv1"};

// One signed-in client with its own hub, as a session has.
struct HubClient {
    // The hub is built from the client's parts and the store, so it is declared last: it is
    // created after them and destroyed before them.
    ClientFixture client;
    ConnectionStore store;
    RealtimeHub hub;

    HubClient(const QUrl& origin, RealtimeHubOptions options)
        : client(origin)
        , hub({client.endpoints, client.http, client.tokens, client.localStorage, store},
              std::move(options)) {}
};

// The short typing lifetime and delays keep expiry and reconnection quick. The number of delays is
// the number of attempts, and the test of five failures depends on it.
RealtimeHubOptions fastOptions() {
    RealtimeHubOptions options;
    options.typingLifetime = 300ms;
    // Five attempts, as in production, but quick.
    options.connection.reconnectDelays = {0ms, 20ms, 40ms, 60ms, 80ms};
    return options;
}
} // namespace

class TestHubE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Talks to the service's test controls apart from the client under test, so its requests do
    // not pass through the hub being checked.
    std::unique_ptr<TestHttpClient> m_control;

    // Returns null when signing in fails, since a helper with a return value cannot use QVERIFY.
    // Callers must check the pointer before they use it.
    std::unique_ptr<HubClient> signedIn(const QString& username, RealtimeHubOptions options = fastOptions()) {
        auto client = std::make_unique<HubClient>(m_service->baseUrl(), std::move(options));
        if (!client->client.signIn(username))
            return nullptr;
        return client;
    }

    // Asks the service how many such requests it has received since it started. The number covers
    // every client, so callers note it first and compare the difference.
    int count(const char* method, const QString& path) {
        return m_control->get(QStringLiteral("/api/_test/request-count?method=%1&path=%2").arg(method, path))
            .json()
            .value("count")
            .toInt();
    }

    QJsonArray groupLog(const QString& username) {
        return m_control->get("/api/_test/hub/group-log?username=" + username).jsonArray();
    }

    void control(const QString& path, const QJsonObject& body) {
        const auto reply = m_control->post(path, body);
        // A failed check returns from this helper only. The test is marked as failed, but the
        // calling code carries on.
        QVERIFY2(reply.status == 204 || reply.status == 200, reply.describe().constData());
    }

    void grant(const QString& username, const QString& kind, const QString& id) {
        control("/api/_test/hub/grants", {{"username", username}, {"kind", kind}, {"id", id}});
    }

    // The user's joins and leaves grouped by connection, connections in order of appearance.
    QList<QPair<QString, QStringList>> joinsByConnection(const QString& username) {
        // A new group begins whenever the connection id differs from that of the entry before. Two
        // entries of A and then one of B give two groups. A connection that logged no action does
        // not appear at all, and entries of two connections must not be interleaved.
        QList<QPair<QString, QStringList>> connections;
        for (const QJsonValue& value : groupLog(username)) {
            const QJsonObject entry = value.toObject();
            const QString id = entry.value("connectionId").toString();
            if (connections.isEmpty() || connections.last().first != id)
                connections.append({id, {}});
            connections.last().second.append(entry.value("action").toString() + " " +
                                             entry.value("group").toString());
        }
        return connections;
    }

    static QStringList joins(const QStringList& groups) {
        QStringList result;
        for (const QString& group : groups)
            result.append("join " + group);
        return result;
    }

    // States one wish of each kind plus a second server. The first call already starts the hub;
    // the rest are made without waiting for it.
    void wishAll(RealtimeHub& hub) {
        hub.joinServer("s1");
        hub.joinServer("s2");
        hub.joinChannel("ch1");
        hub.joinConversation("cv1");
    }

private slots:
    void initTestCase() {
        // The test controls must be switched on here, as the drops, grants and counts below all go
        // through them.
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
        // Grants decide which groups the hub lets a user join. "gone" is left out, which the test
        // of refused joins relies on.
        for (const QString user : {"demo", "ayse.yilmaz", "mehmet_kaya"}) {
            grant(user, "server", "s1");
            grant(user, "server", "s2");
            grant(user, "channel", "ch1");
            grant(user, "channel", "ch2");
            grant(user, "conversation", "cv1");
        }
    }

    // No start call is made: the first wish does it. This test expects a single connection in the
    // log of mehmet_kaya, so it has to run before any other test that connects that user.
    void aWishStartsTheHubAndJoinsInOrder() {
        auto demo = signedIn("mehmet_kaya");
        QVERIFY(demo);
        const int presenceBefore = count("PATCH", "/api/users/me");
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        QSignalSpy presence(&demo->hub, &RealtimeHub::ownPresenceShown);
        // The preference is stored before the hub starts, because the hub announces it while
        // connecting. One PATCH with "dnd" is expected, not an "online" first and a correction
        // after it.
        demo->client.localStorage.setItem("presencePreference", "dnd");
        wishAll(demo->hub);
        // The status changes within the call, before the event loop runs again, so the interface
        // can show the attempt at once.
        QCOMPARE(demo->store.status(), ConnectionStatus::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        QVERIFY(demo->store.latencyMs().has_value());

        const auto connections = joinsByConnection("mehmet_kaya");
        QCOMPARE(connections.size(), 1);
        QCOMPARE(connections.first().second, joins(kGroupsInOrder));
        QCOMPARE(count("PATCH", "/api/users/me"), presenceBefore + 1);
        QCOMPARE(
            QJsonDocument::fromJson(m_control->get("/api/_test/last-request?method=PATCH&path=/api/users/me")
                                        .json()
                                        .value("body")
                                        .toString()
                                        .toUtf8())
                .object()
                .value("status")
                .toString(),
            QStringLiteral("dnd"));
        QCOMPARE(presence.last().first().toString(), QStringLiteral("dnd"));

        // Moving to another channel leaves the old one first.
        demo->hub.joinChannel("ch2");
        // The hub holds one channel at a time. Waiting for the joined value, not the wished one,
        // means the service has answered before its log is read.
        QTRY_COMPARE(demo->hub.runtime().joinedChannelId, std::optional<QString>("ch2"));
        const QStringList last = joinsByConnection("mehmet_kaya").last().second;
        QCOMPARE(last.mid(last.size() - 2), (QStringList{"leave channel:ch1", "join channel:ch2"}));

        // Stopping gives up the wishes as well as the connection. That sets it apart from a lost
        // connection and from a restart, which keep them.
        QCoro::waitFor(demo->hub.stopSignalR());
        QCOMPARE(demo->store.status(), ConnectionStatus::Disconnected);
        QCOMPARE(presence.last().first().toString(), QStringLiteral("offline"));
        QVERIFY(demo->hub.runtime().desiredServerIds.isEmpty());
    }

    // The service drops the connection again and again, at random moments, some in the middle
    // of a group sync. Every connection joins the wished groups in order and never one twice;
    // every reconnect announces presence again; in the end all groups are joined.
    void randomDropsRejoinInOrderWithoutDuplicates() {
        // The pattern is random but can be repeated: the seed comes from the environment when it
        // is set there, and is logged in either case.
        const quint32 seed = qEnvironmentVariableIsSet("ZEPHRIN_HUB_SEED")
                                 ? qEnvironmentVariableIntValue("ZEPHRIN_HUB_SEED")
                                 : QRandomGenerator::global()->generate();
        qInfo() << "drop pattern seed" << seed << "(set ZEPHRIN_HUB_SEED to repeat)";
        QRandomGenerator random(seed);

        auto demo = signedIn("demo");
        QVERIFY(demo);
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        wishAll(demo->hub);
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        // The pointer is kept to show later that reconnecting reuses the same object and does not
        // build a new one.
        HubConnection* connection = demo->hub.connection();
        QSignalSpy reconnected(connection, &HubConnection::reconnected);
        // Read after the first sync, so the announcement made at the start is already included and
        // only those of the reconnects are added later.
        const int presenceAfterStart = count("PATCH", "/api/users/me");

        constexpr int kDrops = 6;
        int midSyncDrops = 0;
        const int connectionsBefore = int(joinsByConnection("demo").size());
        for (int drop = 0; drop < kDrops; ++drop) {
            const int syncedBefore = int(synced.size());
            const bool midSync = random.bounded(2) == 1;
            midSyncDrops += midSync ? 1 : 0;
            // The cut is armed before the connection is dropped, so it waits for the next one and
            // ends that after 1 to 4 joins. Armed afterwards, it could miss a quick reconnect.
            if (midSync)
                control("/api/_test/hub/drop",
                        {{"username", "demo"}, {"afterJoins", 1 + int(random.bounded(4))}});
            control("/api/_test/hub/drop", {{"username", "demo"}});
            // A cut connection may not finish its sync, so the wait is for a further completed
            // one. The status is checked as well, since a cut after the fourth join can come right
            // behind a full sync.
            QTRY_VERIFY_WITH_TIMEOUT(synced.size() > syncedBefore, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(demo->store.status(), ConnectionStatus::Connected, 20000);
        }
        QVERIFY(reconnected.size() >= kDrops);
        QCOMPARE(demo->hub.connection(), connection);

        const auto connections = joinsByConnection("demo");
        // Each drop costs a connection, each cut sync one more.
        QCOMPARE(int(connections.size()) - connectionsBefore, kDrops + midSyncDrops);
        // This covers everything demo has joined since the service started. A test that joins
        // other groups as demo, such as the long polling one with only ch1, must therefore run
        // later.
        for (const auto& [id, entries] : connections) {
            // A prefix of the wished order: a drop may end a sync early, never reorder it.
            QVERIFY2(entries == joins(kGroupsInOrder).mid(0, entries.size()),
                     qPrintable(id + ": " + entries.join(", ")));
        }
        QCOMPARE(connections.last().second, joins(kGroupsInOrder));
        // Each reconnect sends its own announcement, but the request may still be under way when
        // the sync ends, so this one is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(count("PATCH", "/api/users/me"),
                                  presenceAfterStart + int(reconnected.size()), 10000);
        // The dropped connections must be gone on the service too, leaving only the current one
        // open.
        QCOMPARE(m_control->get("/api/_test/hub/connections?username=demo").json().value("open").toInt(), 1);

        QCoro::waitFor(demo->hub.stopSignalR());
    }

    void afterFiveFailedAttemptsAWishStartsAFreshConnection() {
        auto demo = signedIn("ayse.yilmaz");
        QVERIFY(demo);
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        demo->hub.joinServer("s1");
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        // A QPointer turns null when its object is deleted, so the later comparison cannot be
        // misled by a new connection at the same address.
        QPointer<HubConnection> first = demo->hub.connection();
        QSignalSpy closed(first.data(), &HubConnection::closed);

        const int negotiationsBefore = count("POST", "/hubs/chat/negotiate");
        // Five failures match the five delays exactly. The attempts use them all up, the
        // connection closes for good, and the next start meets a working service.
        control("/api/_test/fail-next",
                {{"method", "POST"}, {"path", "/hubs/chat/negotiate"}, {"status", 503}, {"count", 5}});
        control("/api/_test/hub/drop", {{"username", "ayse.yilmaz"}});
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        QCOMPARE(demo->store.status(), ConnectionStatus::Disconnected);
        QVERIFY(!demo->store.latencyMs());
        QCOMPARE(count("POST", "/hubs/chat/negotiate"), negotiationsBefore + 5);
        // What was joined is forgotten with the connection, but the wish for s1 stays. That is why
        // the later wish for ch1 leads to joining both.
        QVERIFY(demo->hub.runtime().joinedServerIds.isEmpty());

        demo->hub.joinChannel("ch1");
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 2, 20000);
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        QVERIFY(demo->hub.connection() != first);
        QCOMPARE(joinsByConnection("ayse.yilmaz").last().second, joins({"server:s1", "channel:ch1"}));
        QCoro::waitFor(demo->hub.stopSignalR());
    }

    // A wish made while the connection is reconnecting sends nothing then; the sync after the
    // reconnect applies it.
    void aWishDuringReconnectionIsAppliedAfterIt() {
        auto demo = signedIn("ayse.yilmaz");
        QVERIFY(demo);
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        demo->hub.joinChannel("ch1");
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        // The wish is made the moment the connection starts reconnecting.
        std::optional<ConnectionStatus> statusAtWish;
        // The lambda runs inside the signal, so the wish falls in the gap between two connections
        // without any guess about timing.
        connect(demo->hub.connection(), &HubConnection::reconnecting, this, [&] {
            demo->hub.joinChannel("ch2");
            statusAtWish = demo->store.status();
        });
        // Two failed attempts lengthen the reconnection; the third gets through, well within the
        // five allowed.
        control("/api/_test/fail-next",
                {{"method", "POST"}, {"path", "/hubs/chat/negotiate"}, {"status", 503}, {"count", 2}});
        control("/api/_test/hub/drop", {{"username", "ayse.yilmaz"}});
        QTRY_VERIFY_WITH_TIMEOUT(statusAtWish.has_value(), 20000);
        // The status reads Connecting during a reconnect as well. The wish must then wait for it
        // and not start a second connection.
        QCOMPARE(*statusAtWish, ConnectionStatus::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 2, 20000);
        const auto connections = joinsByConnection("ayse.yilmaz");
        QCOMPARE(connections.at(connections.size() - 2).second,
                 joins({"channel:ch1"})); // nothing sent while down
        // The new connection starts without any groups, so only ch2 is joined and there is no
        // leave for ch1.
        QCOMPARE(connections.last().second, joins({"channel:ch2"}));
        QCoro::waitFor(demo->hub.stopSignalR());
    }

    // A group the hub refuses (a deleted server, a ban) drops that wish alone: the other groups
    // join, the status stays connected, and reconnects do not stop at it again.
    void aRefusedJoinDropsOnlyThatWish_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("firstSync");
        QTest::addColumn<QStringList>("joined");
        QTest::newRow("server") << "server"
                                << QStringList{"refused server:gone", "join server:s1", "join server:s2",
                                               "join channel:ch1", "join conversation:cv1"}
                                << QStringList{"server:s1", "server:s2", "channel:ch1", "conversation:cv1"};
        QTest::newRow("channel") << "channel"
                                 << QStringList{"join server:s1", "join server:s2", "refused channel:gone",
                                                "join conversation:cv1"}
                                 << QStringList{"server:s1", "server:s2", "conversation:cv1"};
        QTest::newRow("conversation") << "conversation"
                                      << QStringList{"join server:s1", "join server:s2", "join channel:ch1",
                                                     "refused conversation:gone"}
                                      << QStringList{"server:s1", "server:s2", "channel:ch1"};
    }
    void aRefusedJoinDropsOnlyThatWish() {
        QFETCH(QString, kind);
        QFETCH(QStringList, firstSync);
        QFETCH(QStringList, joined);
        auto demo = signedIn("mehmet_kaya");
        QVERIFY(demo);
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        RealtimeHub& hub = demo->hub;
        // The refused server comes first, so the sync must carry on past it.
        if (kind == "server")
            hub.joinServer("gone");
        hub.joinServer("s1");
        hub.joinServer("s2");
        // The hub holds one channel and one conversation, so "gone" takes the place of the usual
        // id here; for servers it is one more entry in the list.
        hub.joinChannel(kind == "channel" ? "gone" : "ch1");
        hub.joinConversation(kind == "conversation" ? "gone" : "cv1");
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        // The wish itself must be removed, not just marked as not joined, or each later sync would
        // ask for it again.
        QVERIFY(!hub.runtime().desiredServerIds.contains("gone"));
        QVERIFY(hub.runtime().desiredChannelId != std::optional<QString>("gone"));
        QVERIFY(hub.runtime().desiredConversationId != std::optional<QString>("gone"));
        QCOMPARE(joinsByConnection("mehmet_kaya").last().second, firstSync);

        // The second connection proves it: its log holds only joins, with no further "refused"
        // entry.
        control("/api/_test/hub/drop", {{"username", "mehmet_kaya"}});
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 2, 20000);
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        QCOMPARE(joinsByConnection("mehmet_kaya").last().second, joins(joined));
        QCoro::waitFor(hub.stopSignalR());
    }

    void aRefusedTokenIsRefreshedOnce_data() {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<ConnectionStatus>("status");
        // On the first 401 the client refreshes the token and negotiates again. With two refusals
        // that second try fails as well, and the client stops there: a third try would succeed and
        // end as Connected. In both rows exactly one refresh is expected.
        QTest::newRow("refused once: refresh and connect") << 1 << ConnectionStatus::Connected;
        QTest::newRow("refused twice: give up") << 2 << ConnectionStatus::Disconnected;
    }
    void aRefusedTokenIsRefreshedOnce() {
        QFETCH(int, refusals);
        QFETCH(ConnectionStatus, status);
        auto demo = signedIn("demo");
        QVERIFY(demo);
        const int refreshesBefore = count("POST", "/api/auth/refresh");
        control("/api/_test/fail-next",
                {{"method", "POST"}, {"path", "/hubs/chat/negotiate"}, {"status", 401}, {"count", refusals}});
        // Started directly and without wishes, so the outcome depends on the negotiation alone.
        QCoro::waitFor(demo->hub.startSignalR());
        QCOMPARE(demo->store.status(), status);
        QCOMPARE(count("POST", "/api/auth/refresh"), refreshesBefore + 1);
        QCoro::waitFor(demo->hub.stopSignalR());
    }

    void concurrentStartsShareOneConnection() {
        auto demo = signedIn("demo");
        QVERIFY(demo);
        const int negotiationsBefore = count("POST", "/hubs/chat/negotiate");
        // A QCoro task begins running when it is called, so the second start arrives while the
        // first is still waiting for its reply. It has to join that attempt, as the single
        // negotiation shows.
        auto first = demo->hub.startSignalR();
        auto second = demo->hub.startSignalR();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        QCOMPARE(count("POST", "/hubs/chat/negotiate"), negotiationsBefore + 1);
        QCoro::waitFor(demo->hub.stopSignalR());
    }

    void restartKeepsTheWishedGroups() {
        auto demo = signedIn("demo");
        QVERIFY(demo);
        QSignalSpy synced(&demo->hub, &RealtimeHub::groupsSynced);
        wishAll(demo->hub);
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        QPointer<HubConnection> before = demo->hub.connection();
        QCoro::waitFor(demo->hub.restartSignalR());
        QCOMPARE(demo->store.status(), ConnectionStatus::Connected);
        // The old connection may be deleted only once control is back in the event loop, so its
        // end is waited for.
        QTRY_VERIFY(!before);
        // By the time the restart finishes the groups have been joined again, so the log can be
        // read without waiting for another sync.
        QCOMPARE(joinsByConnection("demo").last().second, joins(kGroupsInOrder));
        QCoro::waitFor(demo->hub.stopSignalR());
    }

    // With WebSockets refused the client falls back to long polling, and everything above
    // works there too: typing from another user arrives and expires.
    void longPollingCarriesTypingWhenWebSocketsAreRefused() {
        // The fault applies to the whole service, so both clients connect under it, and it is
        // turned off at the end because the next test connects too.
        control("/api/_test/hub/faults", {{"refuseWebSockets", true}});
        auto demo = signedIn("demo");
        auto ayse = signedIn("ayse.yilmaz");
        QVERIFY(demo && ayse);
        QSignalSpy demoSynced(&demo->hub, &RealtimeHub::groupsSynced);
        QSignalSpy ayseSynced(&ayse->hub, &RealtimeHub::groupsSynced);
        // The receiver must have joined the channel before anything is typed, so both syncs are
        // waited for first.
        demo->hub.joinChannel("ch1");
        ayse->hub.joinChannel("ch1");
        QTRY_COMPARE_WITH_TIMEOUT(demoSynced.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ayseSynced.size(), 1, 20000);
        QCOMPARE(demo->hub.connection()->transportKind(), std::optional(TransportKind::LongPolling));

        ayse->hub.sendTyping("ch1");
        // The entry lives for only 300 ms with these options, so it is copied right after it
        // appears.
        QTRY_COMPARE_WITH_TIMEOUT(demo->store.typingIn("ch1").size(), 1, 10000);
        const TypingEntry entry = demo->store.typingIn("ch1").first();
        QCOMPARE(entry.username, QStringLiteral("ayse.yilmaz"));
        QCOMPARE(entry.channelId, QStringLiteral("ch1"));
        QVERIFY(ayse->store.typingIn("ch1").isEmpty()); // the typist hears nothing of it
        QTRY_VERIFY_WITH_TIMEOUT(demo->store.typingIn("ch1").isEmpty(), 10000);

        // A drop on long polling reconnects like one on WebSockets.
        QSignalSpy reconnected(demo->hub.connection(), &HubConnection::reconnected);
        // Only demo is dropped. A second sync then puts it back in ch1, this time over long
        // polling.
        control("/api/_test/hub/drop", {{"username", "demo"}});
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(demoSynced.size(), 2, 20000);
        QCOMPARE(demo->hub.runtime().joinedChannelId, std::optional<QString>("ch1"));

        control("/api/_test/hub/faults", {{"refuseWebSockets", false}});
        QCoro::waitFor(demo->hub.stopSignalR());
        QCoro::waitFor(ayse->hub.stopSignalR());
    }

    // The request path's realtime hooks and sign-out reach the session's hub.
    void appHooksDriveTheSessionsHub() {
        NoShell shell;
        // The app is given the shell by reference, so the shell is declared first and outlives it.
        // Both endpoints point at the local service.
        App app({QString(), Endpoints{m_service->baseUrl(), m_service->baseUrl()}, nullptr,
                 QStringLiteral("0.1.7")},
                shell);
        QCoro::waitFor(app.start());
        Session* session = app.session();
        // Signing in takes two steps: the reply is parsed into a record, and setAuth hands its
        // tokens to the session. The hub can connect only after the second.
        const auto login = QCoro::waitFor(session->api()->post(
            "/auth/login", QJsonObject{{"identifier", "demo"}, {"password", "demo-password"}}));
        QVERIFY(login.ok());
        const auto record = SessionRecord::fromJson(login.value().toObject());
        session->account()->auth()->setAuth(record->user, record->accessToken, record->refreshToken);

        QSignalSpy synced(session->hub(), &RealtimeHub::groupsSynced);
        session->hub()->joinServer("s1");
        QTRY_COMPARE_WITH_TIMEOUT(synced.size(), 1, 20000);
        QPointer<HubConnection> first = session->hub()->connection();

        // The restart goes through the app, not the hub, to show that the hook reaches this
        // session. A new connection appears, and s1 is joined again from the kept wish.
        QCoro::waitFor(app.restartRealtime());
        QCOMPARE(session->connection()->status(), ConnectionStatus::Connected);
        QVERIFY(session->hub()->connection() != first);
        QCOMPARE(session->hub()->runtime().joinedServerIds, QStringList{"s1"});

        // Signing out must do more than disconnect: with the wishes cleared, nothing of this
        // user's groups is left to join later.
        QCoro::waitFor(session->signOut());
        QCOMPARE(session->connection()->status(), ConnectionStatus::Disconnected);
        QVERIFY(!session->hub()->connection());
        QVERIFY(session->hub()->runtime().desiredServerIds.isEmpty());
    }

    // The service was shared by all the tests, so it is released only after the last of them.
    void cleanupTestCase() { m_service.reset(); }
};

QTEST_GUILESS_MAIN(TestHubE2e)
#include "tst_hub_e2e.moc"
