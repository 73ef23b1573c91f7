#include "voice/room/signal_client.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace zephrin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray bytesOf(const google::protobuf::MessageLite& message) {
    const std::string bytes = message.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

livekit::SignalResponse joinResponse(int pingInterval, int pingTimeout) {
    livekit::SignalResponse response;
    livekit::JoinResponse* join = response.mutable_join();
    join->mutable_room()->set_name("room-1");
    join->mutable_participant()->set_sid("PA_me");
    join->mutable_participant()->set_identity("me");
    join->set_ping_interval(pingInterval);
    join->set_ping_timeout(pingTimeout);
    return response;
}

// A room server on loopback that the test scripts: it records the requests it gets.
struct ScriptedServer {
    QWebSocketServer server{u"room"_s, QWebSocketServer::NonSecureMode};
    QWebSocket* peer = nullptr;
    QList<livekit::SignalRequest> requests;
    bool peerClosed = false;
    // What to send when a client connects; nothing when empty.
    std::optional<QByteArray> greeting;
    bool answerPings = true;

    ScriptedServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
                livekit::SignalRequest request;
                QVERIFY(request.ParseFromArray(bytes.constData(), int(bytes.size())));
                requests.append(request);
                if (answerPings && request.has_ping()) {
                    livekit::SignalResponse pong;
                    pong.set_pong(request.ping());
                    peer->sendBinaryMessage(bytesOf(pong));
                }
            });
            QObject::connect(peer, &QWebSocket::disconnected, [this] { peerClosed = true; });
            if (greeting)
                peer->sendBinaryMessage(*greeting);
        });
    }
    QUrl url() const { return QUrl(u"ws://127.0.0.1:%1/rtc?access_token=t"_s.arg(server.serverPort())); }
    int count(livekit::SignalRequest::MessageCase kind) const {
        return int(std::count_if(requests.begin(), requests.end(), [kind](const livekit::SignalRequest& r) {
            return r.message_case() == kind;
        }));
    }
};

} // namespace

// The signalling connection against a scripted server: the join, pings, leave, and every way a
// server can misbehave — each ends the connection with a reason and never crashes.
class TestSignalClient : public QObject {
    Q_OBJECT

private slots:
    void joinsThenKeepsTheConnectionAliveWithPings() {
        ScriptedServer server;
        server.greeting = bytesOf(joinResponse(1, 2));
        SignalClient client;
        QSignalSpy lost(&client, &SignalClient::lost);

        const auto joined = QCoro::waitFor(client.connect(server.url()));
        QVERIFY2(joined, qPrintable(joined ? QString() : joined.error().message));
        QCOMPARE(joined.value().participant().sid(), "PA_me");
        QVERIFY(client.isOpen());

        // A ping and a ping request each second, answered, so the connection stays.
        QTRY_VERIFY_WITH_TIMEOUT(server.count(livekit::SignalRequest::kPing) >= 3, 10000);
        QVERIFY(server.count(livekit::SignalRequest::kPingReq) >= 3);
        QVERIFY(client.isOpen());
        QCOMPARE(lost.count(), 0);
    }

    void responsesAfterTheJoinArriveInOrder() {
        ScriptedServer server;
        server.greeting = bytesOf(joinResponse(0, 0));
        SignalClient client;
        QList<livekit::SignalResponse::MessageCase> received;
        QObject::connect(&client, &SignalClient::responseReceived,
                         [&](const livekit::SignalResponse& r) { received.append(r.message_case()); });
        QVERIFY(QCoro::waitFor(client.connect(server.url())));

        livekit::SignalResponse answer;
        answer.mutable_answer()->set_type("answer");
        answer.mutable_answer()->set_sdp("v=0");
        livekit::SignalResponse token;
        token.set_refresh_token("next-token");
        server.peer->sendBinaryMessage(bytesOf(answer));
        server.peer->sendBinaryMessage(bytesOf(token));
        QTRY_COMPARE(received,
                     (QList<livekit::SignalResponse::MessageCase>{livekit::SignalResponse::kAnswer,
                                                                  livekit::SignalResponse::kRefreshToken}));
    }

    void aJoinThatCannotHappenEndsWithAReason_data() {
        QTest::addColumn<QString>("greeting"); // "none", "leave", "answer", "junk"
        QTest::newRow("no answer in time") << u"none"_s;
        QTest::newRow("refused with a leave") << u"leave"_s;
        QTest::newRow("first message not a join") << u"answer"_s;
        QTest::newRow("unreadable first message") << u"junk"_s;
    }
    void aJoinThatCannotHappenEndsWithAReason() {
        QFETCH(QString, greeting);
        ScriptedServer server;
        livekit::SignalResponse response;
        if (greeting == u"leave")
            response.mutable_leave()->set_reason(livekit::JOIN_FAILURE);
        else if (greeting == u"answer")
            response.mutable_answer()->set_sdp("v=0");
        if (greeting == u"junk")
            server.greeting = QByteArray("\xff\xff\xff\xff", 4);
        else if (greeting != u"none")
            server.greeting = bytesOf(response);
        SignalClient client;

        const auto joined = QCoro::waitFor(client.connect(server.url(), 1s));
        QVERIFY(!joined);
        QCOMPARE(joined.error().kind, RoomError::Kind::Failed);
        QVERIFY(!joined.error().message.isEmpty());
        QVERIFY(!joined.error().message.contains(u"access_token"_s));
        QVERIFY(!client.isOpen());
    }

    void nobodyListening() {
        QWebSocketServer probe(u"probe"_s, QWebSocketServer::NonSecureMode);
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        SignalClient client;
        const auto joined = QCoro::waitFor(client.connect(QUrl(u"ws://127.0.0.1:%1/rtc"_s.arg(port)), 5s));
        QVERIFY(!joined);
        QCOMPARE(joined.error().kind, RoomError::Kind::Failed);
    }

    void closingDuringTheJoinAbortsIt() {
        ScriptedServer server; // never answers
        SignalClient client;
        auto task = client.connect(server.url(), 10s);
        QTRY_VERIFY(server.peer);
        client.close();
        const auto joined = QCoro::waitFor(std::move(task));
        QVERIFY(!joined);
        QCOMPARE(joined.error().kind, RoomError::Kind::Aborted);
    }

    // Once joined, anything unreadable ends the connection with `lost`.
    void aMisbehavingServerLosesTheConnection_data() {
        QTest::addColumn<QString>("misdeed");
        QTest::newRow("malformed message") << u"malformed"_s;
        QTest::newRow("oversized message") << u"oversized"_s;
        QTest::newRow("text frame") << u"text"_s;
        QTest::newRow("closes the socket") << u"close"_s;
        QTest::newRow("stops answering pings") << u"silent"_s;
    }
    void aMisbehavingServerLosesTheConnection() {
        QFETCH(QString, misdeed);
        ScriptedServer server;
        server.greeting = bytesOf(joinResponse(1, 1));
        server.answerPings = misdeed != u"silent";
        SignalClient client;
        QSignalSpy lost(&client, &SignalClient::lost);
        QVERIFY(QCoro::waitFor(client.connect(server.url())));

        if (misdeed == u"malformed")
            server.peer->sendBinaryMessage(QByteArray("\x0a\xff\xff\xff\xff\x0f", 6));
        else if (misdeed == u"oversized")
            server.peer->sendBinaryMessage(QByteArray(SignalClient::kMaxMessageBytes + 1, '\0'));
        else if (misdeed == u"text")
            server.peer->sendTextMessage(u"{}"_s);
        else if (misdeed == u"close")
            server.peer->close();

        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QVERIFY(!lost.first().first().toString().isEmpty());
        QVERIFY(!client.isOpen());
        QVERIFY(!client.send(livekit::SignalRequest()));
    }

    void leavingTellsTheServerAndLosesNothing() {
        ScriptedServer server;
        server.greeting = bytesOf(joinResponse(0, 0));
        SignalClient client;
        QSignalSpy lost(&client, &SignalClient::lost);
        QVERIFY(QCoro::waitFor(client.connect(server.url())));

        client.leave();

        QTRY_COMPARE(server.count(livekit::SignalRequest::kLeave), 1);
        const livekit::LeaveRequest& leave = server.requests.last().leave();
        QCOMPARE(leave.reason(), livekit::CLIENT_INITIATED);
        QVERIFY(!leave.can_reconnect());
        QTRY_VERIFY(server.peerClosed);
        QCOMPARE(lost.count(), 0); // asked for, so not a loss
    }
};

QTEST_GUILESS_MAIN(TestSignalClient)
#include "tst_signal_client.moc"
