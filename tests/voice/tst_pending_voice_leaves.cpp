/*
 * Drives the queue of undelivered voice leaves, its stored list and the voice resume record
 * against a local service process. One service is started before the first test and shared by all
 * of them, so request counts are compared with a reading taken earlier in the same test. Clients
 * are built per test, with a network switch and timers that move only when the test says so. A
 * control client arms failures, holds requests, counts them and reads room membership from the
 * service's side, while the client under test sends through its normal request path.
 */
#include "client_fixture.h"
#include "manual_timers.h"
#include "state/storage_keys.h"
#include "voice/network_return.h"
#include "voice/pending_leave_list.h"
#include "voice/pending_voice_leaves.h"
#include "voice/voice_resume_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The request path of one client with its pending leaves; timers and network in the test's hands.
struct LeavesClient {
    // The queue is built from the three members above it, so they must stay declared first:
    // members are constructed in this order and destroyed in reverse.
    ClientFixture fixture;
    NetworkReturn network;
    ManualTimers timers;
    PendingVoiceLeaves leaves;

    // The user id is passed as a callback because the client exists before anyone signs in. The
    // callback captures this object, so it must keep its address.
    explicit LeavesClient(const QUrl& origin)
        : fixture(origin)
        , leaves(
              {fixture.localStorage, fixture.api, network, [this] { return userId(); }, timers.schedule()}) {}

    // An empty id stands for nobody signed in, which is the state of a client built without
    // signIn().
    QString userId() const {
        const auto user = fixture.tokens.readUser();
        return user ? user->value("id").toString() : QString();
    }
    // Reads the list back from storage, so a test sees what has been persisted and not what the
    // queue may hold in memory.
    QList<PendingLeave> stored() const { return pending_leave_list::read(fixture.localStorage); }
    // Puts a list in place behind the queue's back: no timer is asked for and each user id stays
    // exactly as given, which lets a test plant another user's leave.
    void store(const QList<PendingLeave>& list) { pending_leave_list::write(fixture.localStorage, list); }
    // Blocks until the flush has ended. Tests that call flushPendingLeaves() directly do not wait
    // and have to poll for its outcome.
    void flush() { QCoro::waitFor(leaves.flushPendingLeaves()); }
};

// Turns a list into one comparable line such as "conversation v1 u1, channel c1". An entry without
// a user has two words instead of three, and an empty list gives an empty string.
QString describe(const QList<PendingLeave>& leaves) {
    QStringList parts;
    for (const PendingLeave& leave : leaves)
        parts.append(leave.scope + u' ' + leave.roomId +
                     (leave.userId.isEmpty() ? QString() : u' ' + leave.userId));
    return parts.join(u", "_s);
}

} // namespace

// Voice leaves the service did not take: kept, sent again by their own user, dropped once the
// service has answered for good; and the room kept for a reload.
class TestPendingVoiceLeaves : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Speaks to the service apart from the client under test, so arming a failure or reading a
    // count does not pass through the request path being tested.
    std::unique_ptr<TestHttpClient> m_control;
    TestHeaders m_demo;
    QString m_serverId;
    QString m_lounge;
    QString m_pairProgramming;
    QString m_conversation;
    QString m_ayseId;

    // Gives headers for the control client only; the clients under test sign in through their own
    // fixture.
    TestHeaders signIn(const QString& username) {
        const QJsonObject session =
            m_control->post(u"/api/auth/login"_s, {{"identifier", username}, {"password", "demo-password"}})
                .json();
        return TestHttpClient::bearer(session.value("accessToken").toString());
    }
    // The first entry with this name wins. No match gives an empty id, which callers must check
    // before building a path from it.
    QString idNamed(const QJsonArray& list, const QString& name) {
        for (const QJsonValue& entry : list) {
            if (entry["name"].toString() == name)
                return entry["id"].toString();
        }
        return {};
    }
    // The client's request path takes voiceLeavePath() without a prefix, but the service's test
    // controls match the full path, so "/api" is added here.
    static QString apiLeavePath(const QString& scope, const QString& roomId) {
        return u"/api"_s + voiceLeavePath(scope, roomId);
    }
    // The count covers the whole run of the service and also includes requests answered with an
    // armed failure. Take a reading before the action and compare the difference.
    int leaveCount(const QString& scope, const QString& roomId) {
        return m_control
            ->get(u"/api/_test/request-count?method=POST&path=%1"_s.arg(apiLeavePath(scope, roomId)))
            .json()
            .value("count")
            .toInt();
    }
    // Arms the next `count` POSTs to exactly this path; leaves for other rooms are still answered
    // normally.
    void failNext(const QString& path, int status, int count = 1) {
        QCOMPARE(m_control
                     ->post(u"/api/_test/fail-next"_s,
                            {{"method", "POST"}, {"path", path}, {"status", status}, {"count", count}})
                     .status,
                 204);
    }
    // Seats a user through the test controls, so no client has to join a call first.
    void putInRoom(const QString& username, const QString& channelId) {
        const TestHttpReply reply =
            m_control->post(u"/api/_test/voice/join"_s, {{"username", username}, {"channelId", channelId}});
        // Integer division accepts any 2xx answer: 204 / 100 is 2, while 404 / 100 is 4.
        QVERIFY2(reply.status / 100 == 2, reply.describe().constData());
    }
    // Asks the service who is in the channel, always with demo's headers, whichever client is
    // being tested. A channel missing from the answer gives an empty list.
    QStringList inRoom(const QString& channelId) {
        QStringList ids;
        const QJsonArray state =
            m_control->get(u"/api/servers/%1/voice-state"_s.arg(m_serverId), m_demo).jsonArray();
        for (const QJsonValue& entry : state) {
            if (entry["channelId"].toString() != channelId)
                continue;
            for (const QJsonValue& participant : entry["participants"].toArray())
                ids.append(participant["userId"].toString());
        }
        return ids;
    }
    // Null means the sign-in failed, so callers check the pointer before using it. The client
    // lives on the heap because its user id callback holds its address.
    std::unique_ptr<LeavesClient> signedInClient(const QString& username = u"demo"_s) {
        auto client = std::make_unique<LeavesClient>(m_service->baseUrl());
        if (!client->fixture.signIn(username))
            return nullptr;
        return client;
    }

private slots:
    // Qt Test runs this once before the other tests and skips them if it fails. Each step feeds
    // the next: the base URL needs a running service, the server list needs demo's token, and the
    // channels need the server id.
    void initTestCase() {
        m_service =
            std::make_unique<LocalServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_demo = signIn(u"demo"_s);
        m_serverId = idNamed(m_control->get(u"/api/servers"_s, m_demo).jsonArray(), u"Zephrin Community"_s);
        // An empty id would otherwise go unnoticed into every path built from it.
        QVERIFY(!m_serverId.isEmpty());
        const QJsonArray channels =
            m_control->get(u"/api/servers/%1/channels"_s.arg(m_serverId), m_demo).jsonArray();
        m_lounge = idNamed(channels, u"Lounge"_s);
        m_pairProgramming = idNamed(channels, u"Pair programming"_s);
        QVERIFY(!m_lounge.isEmpty() && !m_pairProgramming.isEmpty());
        const QJsonArray conversations = m_control->get(u"/api/conversations"_s, m_demo).jsonArray();
        QVERIFY(!conversations.isEmpty());
        m_conversation = conversations.first()["id"].toString();
        // This client is needed only to learn Ayşe's user id and is gone when the function
        // returns.
        const auto ayse = signedInClient(u"ayse.yilmaz"_s);
        QVERIFY(ayse);
        m_ayseId = ayse->userId();
        QVERIFY(!m_ayseId.isEmpty());
    }

    // --- What is stored ---

    void storedLeavesAreReadTolerantly_data() {
        // The second column is in the form of describe(), so an empty string means that no entry
        // survived reading.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");

        QTest::newRow("not JSON") << u"[{\"scope\":"_s << QString();
        QTest::newRow("an object") << u"{\"scope\":\"channel\",\"roomId\":\"c1\"}"_s << QString();
        QTest::newRow("a string") << u"\"channel c1\""_s << QString();
        QTest::newRow("empty") << u"[]"_s << QString();
        QTest::newRow("not objects") << u"[1, null, \"c1\", []]"_s << QString();
        QTest::newRow("unknown scope") << u"[{\"scope\":\"server\",\"roomId\":\"c1\"}]"_s << QString();
        QTest::newRow("scope not a string") << u"[{\"scope\":1,\"roomId\":\"c1\"}]"_s << QString();
        QTest::newRow("blank room") << u"[{\"scope\":\"channel\",\"roomId\":\"  \"}]"_s << QString();
        QTest::newRow("room not a string") << u"[{\"scope\":\"channel\",\"roomId\":7}]"_s << QString();
        QTest::newRow("no user: kept for whoever signs in")
            << u"[{\"scope\":\"channel\",\"roomId\":\"c1\"}]"_s << u"channel c1"_s;
        QTest::newRow("null user") << u"[{\"scope\":\"channel\",\"roomId\":\"c1\",\"userId\":null}]"_s
                                   << u"channel c1"_s;
        // A missing or null user leaves the entry open to whoever signs in, but a user of the
        // wrong type or a blank one drops it. Treating the two alike would let a damaged entry go
        // out under another user's token.
        QTest::newRow("user not a string: nobody's to send")
            << u"[{\"scope\":\"channel\",\"roomId\":\"c1\",\"userId\":5}]"_s << QString();
        QTest::newRow("blank user") << u"[{\"scope\":\"channel\",\"roomId\":\"c1\",\"userId\":\" \"}]"_s
                                    << QString();
        // The middle entry has no scope and is dropped alone, and the unknown key "extra" does not
        // disqualify its entry.
        QTest::newRow("good ones kept in order among bad ones")
            << u"[{\"scope\":\"conversation\",\"roomId\":\"v1\",\"userId\":\"u1\"}, {\"roomId\":\"c0\"},"
               u" {\"scope\":\"channel\",\"roomId\":\"c1\",\"userId\":\"u2\",\"extra\":true}]"_s
            << u"conversation v1 u1, channel c1 u2"_s;
    }
    void storedLeavesAreReadTolerantly() {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        LocalStorage storage;
        // The text is set directly because write() could not produce these damaged values.
        storage.setItem(storage_keys::voicePendingLeaves, stored);
        QCOMPARE(describe(pending_leave_list::read(storage)), read);
    }

    void storedLeavesKeepTheirUserAndAnEmptyListRemovesTheKey() {
        LocalStorage storage;
        pending_leave_list::write(storage, {{u"channel"_s, u"c1"_s, u"u1"_s}, {u"conversation"_s, u"v1"_s}});
        // Parsing before comparing makes the check independent of key order and spacing in the
        // stored text.
        const QJsonArray written =
            QJsonDocument::fromJson(storage.getItem(storage_keys::voicePendingLeaves)->toUtf8()).array();
        // The second entry was written without a user and must come out with no userId key at all,
        // not with an empty one, which the reader would reject as blank.
        QCOMPARE(written, (QJsonArray{QJsonObject{{"scope", "channel"}, {"roomId", "c1"}, {"userId", "u1"}},
                                      QJsonObject{{"scope", "conversation"}, {"roomId", "v1"}}}));
        pending_leave_list::write(storage, {});
        // The key itself has to go; a stored "[]" would fail here.
        QVERIFY(!storage.getItem(storage_keys::voicePendingLeaves));
    }

    // The stored text is compared as it stands, so the keys are expected in alphabetical order and
    // a missing server as an explicit null.
    void resumeRecordRoundTrips_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("json");
        QTest::newRow("channel") << u"channel"_s << u"s1"_s
                                 << u"{\"roomId\":\"r1\",\"scope\":\"channel\",\"serverId\":\"s1\"}"_s;
        QTest::newRow("conversation")
            << u"conversation"_s << QString()
            << u"{\"roomId\":\"r1\",\"scope\":\"conversation\",\"serverId\":null}"_s;
    }
    void resumeRecordRoundTrips() {
        QFETCH(QString, scope);
        QFETCH(QString, serverId);
        QFETCH(QString, json);
        const VoiceResumeRecord record{scope, u"r1"_s, serverId};
        SessionStorage storage;
        voice_resume_record::write(storage, record);
        // value_or() turns a missing key into a failed comparison instead of reading an empty
        // optional.
        QCOMPARE(storage.getItem(storage_keys::voiceResume).value_or(QString()), json);
        // For the conversation row this also shows that the stored null comes back as an empty
        // server id.
        QVERIFY(voice_resume_record::read(storage) == record);
        voice_resume_record::remove(storage);
        QVERIFY(!voice_resume_record::read(storage));
    }

    // Scope and room decide whether there is a record at all. A bad server id costs only the
    // server: the record is still read, with that field empty.
    void resumeRecordReadsJunkAsNone_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("serverId"); // "-" for no record

        QTest::newRow("not JSON") << u"{\"scope\":"_s << u"-"_s;
        QTest::newRow("an array") << u"[{\"scope\":\"channel\",\"roomId\":\"c1\"}]"_s << u"-"_s;
        QTest::newRow("other scope") << u"{\"scope\":\"server\",\"roomId\":\"c1\"}"_s << u"-"_s;
        QTest::newRow("no scope") << u"{\"roomId\":\"c1\"}"_s << u"-"_s;
        QTest::newRow("blank room") << u"{\"scope\":\"channel\",\"roomId\":\" \"}"_s << u"-"_s;
        QTest::newRow("room not a string") << u"{\"scope\":\"channel\",\"roomId\":3}"_s << u"-"_s;
        QTest::newRow("server kept") << u"{\"scope\":\"channel\",\"roomId\":\"c1\",\"serverId\":\"s1\"}"_s
                                     << u"s1"_s;
        QTest::newRow("no server") << u"{\"scope\":\"channel\",\"roomId\":\"c1\"}"_s << QString();
        QTest::newRow("blank server")
            << u"{\"scope\":\"channel\",\"roomId\":\"c1\",\"serverId\":\"\"}"_s << QString();
        QTest::newRow("server not a string")
            << u"{\"scope\":\"channel\",\"roomId\":\"c1\",\"serverId\":9}"_s << QString();
    }
    void resumeRecordReadsJunkAsNone() {
        QFETCH(QString, stored);
        QFETCH(QString, serverId);
        SessionStorage storage;
        storage.setItem(storage_keys::voiceResume, stored);
        const auto record = voice_resume_record::read(storage);
        // "-" is needed as a separate mark because an empty server id is a valid expectation for a
        // record that was read.
        if (serverId == u"-"_s) {
            QVERIFY(!record);
            return;
        }
        QVERIFY(record);
        QCOMPARE(record->roomId, u"c1"_s);
        QCOMPARE(record->serverId, serverId);
    }

    // --- Queueing ---

    void theSameRoomTwiceKeepsOneEntryAtTheEnd() {
        LeavesClient client(m_service->baseUrl());
        QVERIFY(client.fixture.signIn());
        client.network.setOnline(false); // nothing goes out: only the list is looked at
        client.leaves.queuePendingLeave({u"channel"_s, m_lounge});
        client.leaves.queuePendingLeave({u"conversation"_s, m_conversation});
        // Queueing the lounge again moves it behind the conversation instead of adding a third
        // entry: lounge, conversation, lounge ends as conversation, lounge. The entries were
        // queued without a user and are stored with the one signed in.
        client.leaves.queuePendingLeave({u"channel"_s, m_lounge});
        const QString me = client.userId();
        QCOMPARE(describe(client.stored()),
                 u"conversation %1 %2, channel %3 %2"_s.arg(m_conversation, me, m_lounge));
    }

    // --- Flushing ---

    // The first entry's answer decides whether it is dropped and whether the second one is sent.
    void aFlushDropsWhatTheServiceAnsweredForGood_data() {
        // `count` is how many requests in a row get the status. `delivered` means the service has
        // settled the matter, which includes refusals such as 404.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("delivered");

        QTest::newRow("503 keeps it and stops") << 503 << 1 << false;
        QTest::newRow("500 keeps it and stops") << 500 << 1 << false;
        QTest::newRow("404 drops it") << 404 << 1 << true;
        QTest::newRow("403 drops it") << 403 << 1 << true;
        QTest::newRow("400 drops it") << 400 << 1 << true;
        // The refresh-and-retry is answered 401 as well: the leave did not speak for the user.
        QTest::newRow("401 keeps it and stops") << 401 << 2 << false;
    }
    void aFlushDropsWhatTheServiceAnsweredForGood() {
        QFETCH(int, status);
        QFETCH(int, count);
        QFETCH(bool, delivered);
        auto client = signedInClient();
        QVERIFY(client);
        const QString me = client->userId();
        // Two rooms are needed: the second entry shows whether the flush went on after the first
        // one's answer.
        client->store({{u"channel"_s, m_lounge, me}, {u"conversation"_s, m_conversation, me}});
        const int firstBefore = leaveCount(u"channel"_s, m_lounge);
        const int secondBefore = leaveCount(u"conversation"_s, m_conversation);
        failNext(apiLeavePath(u"channel"_s, m_lounge), status, count);

        client->flush();

        // Not an exact number, because the 401 row sends the first leave twice, once before and
        // once after the token refresh.
        QVERIFY(leaveCount(u"channel"_s, m_lounge) > firstBefore);
        if (delivered) {
            QCOMPARE(describe(client->stored()), QString());
            // Only the first room's path was armed, so the second leave is answered normally and
            // the list empties, taking its key with it.
            QCOMPARE(leaveCount(u"conversation"_s, m_conversation), secondBefore + 1);
            QVERIFY(!client->fixture.localStorage.getItem(storage_keys::voicePendingLeaves));
        } else {
            QCOMPARE(describe(client->stored()),
                     u"channel %1 %2, conversation %3 %2"_s.arg(m_lounge, me, m_conversation));
            // An unchanged count proves that the flush stopped at the first entry rather than
            // trying the second and keeping it too.
            QCOMPARE(leaveCount(u"conversation"_s, m_conversation), secondBefore);
        }
    }

    void aFlushRuns500msAfterQueueing() {
        auto client = signedInClient();
        QVERIFY(client);
        const int before = leaveCount(u"channel"_s, m_pairProgramming);
        client->leaves.queuePendingLeave({u"channel"_s, m_pairProgramming});
        client->leaves.queuePendingLeave({u"channel"_s, m_pairProgramming});
        // One timer for both, and nothing sent before it fires.
        QCOMPARE(client->timers.delays(), QList<int>{500});
        QCOMPARE(leaveCount(u"channel"_s, m_pairProgramming), before);

        // Firing the timer only starts the flush, so the next line polls until the stored list is
        // empty.
        client->timers.fireAll();
        QTRY_COMPARE_WITH_TIMEOUT(client->stored().size(), 0, 20000);
        // The room was queued twice but held as one entry, so exactly one request goes out.
        QCOMPARE(leaveCount(u"channel"_s, m_pairProgramming), before + 1);
    }

    void theNextLeaveFlushesAtOnce() {
        auto client = signedInClient();
        QVERIFY(client);
        // The room's own leave failed earlier and was kept.
        failNext(apiLeavePath(u"channel"_s, m_lounge), 503);
        client->leaves.queuePendingLeave({u"channel"_s, m_lounge});
        client->timers.fireAll();
        // Waits for the flush to end, not for the list to change: after a 503 the entry stays, so
        // the list gives no signal.
        QTRY_VERIFY_WITH_TIMEOUT(!client->leaves.flushRunning(), 20000);
        QCOMPARE(client->stored().size(), 1);

        // Another room is left as the session leaves it; the flush after it needs no timer.
        QVERIFY(
            QCoro::waitFor(client->fixture.api.post(voiceLeavePath(u"conversation"_s, m_conversation))).ok());
        client->leaves.flushPendingLeaves();
        QTRY_COMPARE_WITH_TIMEOUT(client->stored().size(), 0, 20000);
        // The kept leave went out with the direct flush, and neither that flush nor the failed one
        // before it left a timer behind.
        QVERIFY(client->timers.pending.isEmpty());
    }

    void aFlushRunsWhenTheNetworkReturns() {
        auto client = signedInClient();
        QVERIFY(client);
        client->leaves.start();
        // Any flush begun by start() has to be over before the count is read, or its requests
        // could blur the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(!client->leaves.flushRunning(), 20000);
        const int before = leaveCount(u"channel"_s, m_lounge);

        client->network.setOnline(false);
        client->leaves.queuePendingLeave({u"channel"_s, m_lounge});
        client->leaves.flushPendingLeaves();
        // While offline, queueing asks for no timer and a direct flush sends nothing, so the
        // network's return is the only thing left that can send this leave.
        QVERIFY(client->timers.pending.isEmpty());
        QCOMPARE(client->stored().size(), 1);

        client->network.setOnline(true);
        QTRY_COMPARE_WITH_TIMEOUT(client->stored().size(), 0, 20000);
        QCOMPARE(leaveCount(u"channel"_s, m_lounge), before + 1);
    }

    void aFlushAskedForDuringAFlushRunsAgainAfterIt() {
        auto client = signedInClient();
        QVERIFY(client);
        const QString path = apiLeavePath(u"channel"_s, m_lounge);
        // The service keeps the request unanswered until the release below, which keeps the first
        // flush running for as long as the test needs.
        QCOMPARE(m_control->post(u"/api/_test/hold"_s, {{"method", "POST"}, {"path", path}}).status, 204);
        // Stored directly, not queued, so that the 500 ms delay seen at the end can only come from
        // the repeated flush.
        client->store({{u"channel"_s, m_lounge, client->userId()}});
        client->leaves.flushPendingLeaves();
        // Waits until the request has reached the service; only then is the first flush known to
        // be in the middle of sending.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_control->get(u"/api/_test/held?method=POST&path=%1"_s.arg(path))
                           .json()
                           .value("count")
                           .toInt() > 0;
            },
            20000));

        // The second flush neither sends nor waits: the running one goes again when it ends.
        client->leaves.flushPendingLeaves();
        QVERIFY(client->leaves.flushRunning());
        QCOMPARE(client->timers.pending.size(), 0);
        QCOMPARE(m_control->post(u"/api/_test/release"_s, {{"method", "POST"}, {"path", path}}).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!client->leaves.flushRunning(), 20000);
        QCOMPARE(client->stored().size(), 0);
        // The second request was remembered and becomes one timer of 500 ms once the first flush
        // has ended, even though the list is already empty by then.
        QCOMPARE(client->timers.delays(), QList<int>{500});
    }

    // --- Whose leaves ---

    void eachUsersLeavesGoOutWithHisOwnTokenOnly() {
        putInRoom(u"ayse.yilmaz"_s, m_lounge);
        QVERIFY(inRoom(m_lounge).contains(m_ayseId));
        auto demo = signedInClient();
        QVERIFY(demo);
        const QString me = demo->userId();
        // Ayşe's entry comes first on purpose: a leave of another user is stepped over, unlike a
        // failed one, which stops the flush.
        const QList<PendingLeave> leftBehind{{u"channel"_s, m_lounge, m_ayseId},
                                             {u"conversation"_s, m_conversation, me},
                                             {u"channel"_s, m_pairProgramming}};
        demo->store(leftBehind);
        const int ayseRoomBefore = leaveCount(u"channel"_s, m_lounge);

        demo->flush();

        // Demo's own leave and the one naming nobody went out; Ayşe's waits for her.
        QCOMPARE(leaveCount(u"channel"_s, m_lounge), ayseRoomBefore);
        QCOMPARE(describe(demo->stored()), describe({leftBehind.first()}));
        QVERIFY(inRoom(m_lounge).contains(m_ayseId));

        auto ayse = signedInClient(u"ayse.yilmaz"_s);
        QVERIFY(ayse);
        // Hands over the list as if both users had signed in one after the other on the same
        // storage.
        ayse->store(demo->stored());
        ayse->flush();
        QCOMPARE(ayse->stored().size(), 0);
        QCOMPARE(leaveCount(u"channel"_s, m_lounge), ayseRoomBefore + 1);
        // Membership is checked besides the request count: the leave must have been sent as Ayşe
        // to take her out of the room.
        QVERIFY(!inRoom(m_lounge).contains(m_ayseId));
    }

    void nothingIsSentWhileSignedOut() {
        LeavesClient client(m_service->baseUrl());
        // The first entry names no user and could go out with anyone's token, so it shows that
        // being signed out alone is enough to hold everything back.
        client.store({{u"channel"_s, m_pairProgramming}, {u"channel"_s, m_lounge, m_ayseId}});
        const int before = leaveCount(u"channel"_s, m_pairProgramming);
        client.leaves.start();
        QTRY_VERIFY_WITH_TIMEOUT(!client.leaves.flushRunning(), 20000);
        QCOMPARE(leaveCount(u"channel"_s, m_pairProgramming), before);
        QCOMPARE(client.stored().size(), 2);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestPendingVoiceLeaves)
#include "tst_pending_voice_leaves.moc"
