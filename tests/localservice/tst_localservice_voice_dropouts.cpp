/*
 * Starts a local service with demo data and checks what follows when a voice participant is
 * reported as vanished: a wrong bearer is refused, a proper report starts a grace period, and a
 * leave comes at its end unless the person returned. Cases put people into rooms through test
 * endpoints, send reports to the media endpoints, and read the outcome from participant lists and
 * from the events of two hub clients. All cases share one process and one clock that only moves
 * forward, so event counts are compared with a baseline taken inside the case, and cleanup takes
 * the users out of their rooms between cases. Grace time passes by shifting the service's clock,
 * with real waits only for the service to act on it.
 */
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "seed/demo_community.h"
#include "seed/demo_conversations.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <memory>

using namespace serviceTest;

namespace {
const QString kGameNight = QStringLiteral("Game Night");
// Has to equal the graceMs the service answers with, which the drop test compares. The cases step
// around it: 10000 is inside the grace, 16000 is past it.
constexpr qint64 kGraceMs = 15000;

QString squad2() {
    return demoChannelId(kGameNight, "Squad 2");
}

QString releaseCrew() {
    return demoConversationId("group");
}

// The bearer the media server derives from the key it is given: HMAC-SHA256 of a fixed label.
QByteArray bearerFor(const QByteArray& key) {
    // The message goes first and the key second; swapped, it would still compile and give another
    // digest. The key is used as the hex text that key() returns, not as raw bytes, and the result
    // is 64 hex characters.
    return QMessageAuthenticationCode::hash("zephrin-media-report", key, QCryptographicHash::Sha256).toHex();
}
} // namespace

// The media server's reports of people who vanished from its rooms: only it may send them, and
// the one reported keeps his place for the grace period, then leaves like a leave, unless he
// comes back in time.
class TestVoiceDropouts : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the hub clients and the HTTP client are gone
    // before the process they talk to.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    std::unique_ptr<DemoSessions> m_sessions;
    std::unique_ptr<HubTestClient> m_serverHub;       // mehmet_kaya, in Game Night's groups
    std::unique_ptr<HubTestClient> m_conversationHub; // priya.nair, of Release crew
    // The sum of all shifts since the service started. It is not reset between cases, as the
    // service keeps running with it.
    qint64 m_shiftMs = 0;

    TestHttpClient& client() { return *m_client; }

    // Reads the secret from the running service's data folder at each call, so the service must
    // have been started. An unreadable file gives an empty array, which initTestCase turns into a
    // failure.
    QByteArray key() {
        QFile secret(m_service->dataDir() + "/voice-secret");
        return secret.open(QIODevice::ReadOnly) ? secret.readAll().toHex() : QByteArray();
    }

    // Takes "gone" or "joined" to complete the path. A null bearer leaves the Authorization header
    // out altogether, while an empty but non-null one would still send it.
    TestHttpReply report(const QString& what, const QString& username, const QString& room,
                         const QByteArray& bearer) {
        TestHeaders headers;
        if (!bearer.isNull())
            headers.append({"Authorization", "Bearer " + bearer});
        return client().post("/api/_media/participant-" + what,
                             {{"room", room}, {"identity", demoUserId(username)}}, headers);
    }
    TestHttpReply reportGone(const QString& username, const QString& room) {
        return report("gone", username, room, bearerFor(key()));
    }

    // Puts someone into a room by username alone, without a session of his. The parameter named
    // key is the JSON field, "channelId" or "conversationId", and hides the method key() in here.
    // A failure is only logged, so it shows up in the caller's own checks.
    void place(const QString& username, const QString& key, const QString& id) {
        const TestHttpReply reply =
            client().post("/api/_test/voice/join", {{"username", username}, {key, id}});
        if (reply.status != 204)
            qWarning("placing %s: %s", qPrintable(username), reply.describe().constData());
    }

    // The service's clock moves on; the real one does not.
    bool advanceClock(qint64 ms) {
        // The request carries the total, not the step: after one case has moved on by 16000, a
        // step of 10000 sends 26000. Sending the step alone would turn the clock back.
        m_shiftMs += ms;
        return client().send("PUT", "/api/_test/clock", json({{"shiftMs", m_shiftMs}})).status == 200;
    }

    // User ids of those in the room, read with demo's session whoever is being looked for. The two
    // room kinds answer in different shapes, which are brought to one list here.
    QStringList roomOf(const QString& scope, const QString& id) {
        const TestHttpReply reply =
            scope == "channel"
                ? client().get("/api/servers/" + demoServerId(kGameNight) + "/voice-state",
                               m_sessions->as("demo"))
                : client().get("/api/conversations/" + id + "/voice/participants", m_sessions->as("demo"));
        QJsonArray participants = reply.jsonArray();
        // The server's answer lists channels, each with its own participants, so the wanted one is
        // picked out. Starting from an empty array makes a channel that is not listed read as an
        // empty room.
        if (scope == "channel") {
            participants = {};
            for (const QJsonValue& entry : reply.jsonArray())
                if (entry["channelId"].toString() == id)
                    participants = entry["participants"].toArray();
        }
        QStringList ids;
        for (const QJsonValue& participant : participants)
            ids.append(participant["userId"].toString());
        return ids;
    }
    bool isIn(const QString& username, const QString& scope, const QString& id) {
        return roomOf(scope, id).contains(demoUserId(username));
    }

    static QString mediaName(const QString& scope, const QString& id) { return scope + ":" + id; }

    // "left" events about the user so far, whichever room kind.
    int leftEvents(const QString& username) {
        // Sums over both hubs, so an event heard by both would count twice; the cases that expect
        // exactly one more rely on a single hub hearing it. The total also holds leaves from
        // earlier cases.
        int count = 0;
        for (HubTestClient* hub : {m_serverHub.get(), m_conversationHub.get()}) {
            for (const QString& event : {"VoiceStateChanged", "ConversationVoiceStateChanged"}) {
                for (const QJsonObject& payload : hub->payloads(event))
                    count +=
                        payload["userId"].toString() == demoUserId(username) && payload["action"] == "left";
            }
        }
        return count;
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
        m_serverHub = openDemoHub(m_service->baseUrl(), *m_sessions, "mehmet_kaya");
        // Voice events of the server are awaited on this client after it joined the server's
        // group. The conversation client makes no such call before its events are awaited.
        QVERIFY(m_serverHub->invoke("JoinServer", demoServerId(kGameNight)));
        m_conversationHub = openDemoHub(m_service->baseUrl(), *m_sessions, "priya.nair");
        // An empty key would still give a well-formed bearer, and the later cases would then fail
        // with a puzzling 401. Failing here stops the run at once.
        QVERIFY(!key().isEmpty());
    }

    // Runs after each data row as well. The replies are not checked, so someone who was not in a
    // room does not fail the case.
    void cleanup() {
        for (const char* username : {"demo", "jonas.berg", "liam_oconnor"})
            client().post("/api/_test/voice/leave", {{"username", username}});
    }

    void onlyTheMediaServerMayReport_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("bearer");

        const QByteArray otherKey = QByteArray(64, 'a');
        QTest::newRow("gone, no bearer") << "gone" << QByteArray();
        QTest::newRow("gone, another key's bearer") << "gone" << bearerFor(otherKey);
        // KEY and CUT are markers; the test body replaces them with values made from the running
        // service's key.
        QTest::newRow("gone, the key itself") << "gone" << QByteArray("KEY");
        QTest::newRow("gone, a cut bearer") << "gone" << QByteArray("CUT");
        QTest::newRow("joined, another key's bearer") << "joined" << bearerFor(otherKey);
    }

    void onlyTheMediaServerMayReport() {
        QFETCH(QString, what);
        QFETCH(QByteArray, bearer);
        if (bearer == "KEY")
            bearer = key();
        else if (bearer == "CUT")
            bearer = bearerFor(key()).chopped(2);

        place("demo", "channelId", squad2());
        place("liam_oconnor", "channelId", squad2());
        const TestHttpReply reply = report(what, "demo", mediaName("channel", squad2()), bearer);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.errorCode(), QStringLiteral("media.reporter_unknown"));
        // Nothing was scheduled: once a proper report of another has run its course, he is
        // still there.
        QCOMPARE(reportGone("liam_oconnor", mediaName("channel", squad2())).status, 202);
        QVERIFY(advanceClock(kGraceMs + 1000));
        // Waiting for this drop comes first: checking demo straight after the clock moved could
        // pass merely because no deadline had been looked at yet.
        QTRY_VERIFY_WITH_TIMEOUT(!isIn("liam_oconnor", "channel", squad2()), 10000);
        QVERIFY(isIn("demo", "channel", squad2()));
    }

    void reportsNameARoomAndSomeone_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("a room the service never names")
            << QJsonObject{{"room", "lobby"}, {"identity", demoUserId("demo")}};
        QTest::newRow("a room kind without id")
            << QJsonObject{{"room", "channel:"}, {"identity", demoUserId("demo")}};
        QTest::newRow("no identity") << QJsonObject{{"room", mediaName("channel", squad2())}};
        QTest::newRow("identity not text")
            << QJsonObject{{"room", mediaName("channel", squad2())}, {"identity", 7}};
    }

    void reportsNameARoomAndSomeone() {
        QFETCH(QJsonObject, body);
        // The bearer is valid, so the 400 comes from the body. It is posted directly because
        // report() fills in both fields, which these rows leave out or spoil.
        const TestHttpReply reply = client().post("/api/_media/participant-gone", body,
                                                  {{"Authorization", "Bearer " + bearerFor(key())}});
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.errorCode(), QStringLiteral("common.invalid_request"));
    }

    void theGoneAreDroppedAfterTheGrace_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("event");
        QTest::newRow("voice channel") << "channel" << squad2() << "VoiceStateChanged";
        QTest::newRow("conversation call")
            << "conversation" << releaseCrew() << "ConversationVoiceStateChanged";
    }

    void theGoneAreDroppedAfterTheGrace() {
        QFETCH(QString, scope);
        QFETCH(QString, id);
        QFETCH(QString, event);
        // The scope also names the fields: "channel" gives "channelId" here and in the event
        // payload, and "channel:" plus the id as the room's name.
        place("jonas.berg", scope + "Id", id);
        HubTestClient& hub = scope == "channel" ? *m_serverHub : *m_conversationHub;
        QVERIFY(hub.waitFor(event, "userId", demoUserId("jonas.berg")));
        const int leftBefore = leftEvents("jonas.berg");

        const TestHttpReply reply = reportGone("jonas.berg", mediaName(scope, id));
        QCOMPARE(reply.status, 202);
        QCOMPARE(reply.json()["graceMs"].toInteger(), kGraceMs);
        // Within the grace he keeps his place, and nobody hears of a leave.
        QVERIFY(advanceClock(kGraceMs - 5000));
        QVERIFY(isIn("jonas.berg", scope, id));
        QCOMPARE(leftEvents("jonas.berg"), leftBefore);

        // 10000 and 6000 make 16000, which is 1000 past the grace.
        QVERIFY(advanceClock(6000));
        QTRY_VERIFY_WITH_TIMEOUT(!isIn("jonas.berg", scope, id), 10000);
        // The event travels over the hub and may arrive after the list has changed, so it gets a
        // wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(leftEvents("jonas.berg"), leftBefore + 1, 10000);
        const QJsonObject left = hub.payloads(event).constLast();
        QCOMPARE(left["action"].toString(), QStringLiteral("left"));
        QCOMPARE(left["userId"].toString(), demoUserId("jonas.berg"));
        QCOMPARE(left[scope + "Id"].toString(), id);
    }

    // He is in a voice channel but is reported gone from a conversation, so the room has to match
    // and not just the person. The answer is 204 instead of the 202 of a scheduled drop.
    void someoneNotInTheRoomIsNotScheduled() {
        place("liam_oconnor", "channelId", squad2());
        const TestHttpReply reply = reportGone("liam_oconnor", mediaName("conversation", releaseCrew()));
        QCOMPARE(reply.status, 204);
    }

    // Two are reported gone; only the one who does not come back is dropped. Waiting for his drop
    // shows the deadline has been checked for both.
    void comingBackWithinTheGraceKeepsThePlace_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the media server saw him join again") << "media";
        QTest::newRow("he joined again through the service") << "rest";
        QTest::newRow("he moved to another room meanwhile") << "move";
    }

    void comingBackWithinTheGraceKeepsThePlace() {
        QFETCH(QString, how);
        place("demo", "channelId", squad2());
        place("liam_oconnor", "channelId", squad2());
        // Both reports are made with the clock at the same shift, so one advance takes both past
        // the grace.
        QCOMPARE(reportGone("demo", mediaName("channel", squad2())).status, 202);
        QCOMPARE(reportGone("liam_oconnor", mediaName("channel", squad2())).status, 202);
        const int demoLeftBefore = leftEvents("demo");

        if (how == "media") {
            QCOMPARE(report("joined", "demo", mediaName("channel", squad2()), bearerFor(key())).status, 204);
        } else if (how == "rest") {
            const TestHttpReply join = client().send("POST", "/api/channels/" + squad2() + "/voice/join", {},
                                                     m_sessions->as("demo"));
            QCOMPARE(join.status, 200);
        } else {
            // The report was about Squad 2, so its deadline must not take him out of the room he
            // is in now.
            place("demo", "conversationId", releaseCrew());
        }

        QVERIFY(advanceClock(kGraceMs + 1000));
        QTRY_VERIFY_WITH_TIMEOUT(!isIn("liam_oconnor", "channel", squad2()), 10000);
        if (how == "move") {
            QVERIFY(isIn("demo", "conversation", releaseCrew()));
            QCOMPARE(leftEvents("demo"), demoLeftBefore + 1); // the move's own leave, no second one
        } else {
            QVERIFY(isIn("demo", "channel", squad2()));
            QCOMPARE(leftEvents("demo"), demoLeftBefore);
        }
    }
};

// Runs on a QCoreApplication: the timed waits get their event loop and no display is needed.
QTEST_GUILESS_MAIN(TestVoiceDropouts)
#include "tst_localservice_voice_dropouts.moc"
