/*
 * Tests the hub protocol at two levels: the message parser and frame reader on their own, and a
 * whole HubConnection over a fake transport. FakeConnection replaces the negotiator and the
 * transport factory, so a case plays the server by delivering bytes, then looks at the frames
 * sent, the signals and the connection state. Expected warnings are announced with ignoreMessage
 * before the bytes or the wait that trigger them, and Qt Test fails a case whose announced message
 * never comes. Checks made right after a delivery also pin that the connection reacts within that
 * call; QTRY macros are used where timers or retries are involved.
 */
#include "core/logging.h"
#include "fake_transport.h"
#include "hub/hub_connection.h"
#include "hub/hub_dispatcher.h"
#include "hub/hub_protocol.h"
#include "net/http_transport.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace std::chrono_literals;
using testing::FakeTransport;

namespace {
// Ends the text with the record separator that closes each message. The text is read as a C
// string, so it stops at the first zero byte.
QByteArray frame(const char* json) {
    return QByteArray(json) + '\x1e';
}

// A connection over fake transports whose negotiation always offers WebSockets.
struct FakeConnection {
    // Declaration order matters here: the HTTP transport refers to this manager, and the
    // connection is built last from the transport, so destruction runs the other way round.
    QNetworkAccessManager network;
    HttpTransport http{network};
    // QPointers, because the transports belong to the parent passed to the factory and may be
    // deleted while the list still names them.
    QList<QPointer<FakeTransport>> transports;
    // Counts refused attempts too and numbers the connection ids, so the first start gets c1 and a
    // reconnection after it c2.
    int negotiations = 0;
    // Read at each negotiation, so a case can start normally and have only the later attempts
    // refused.
    bool refuseNegotiation = false;
    HubConnection connection;

    // The lambdas below capture this, so the object has to stay where it was built for as long as
    // the connection can call them.
    explicit FakeConnection(HubConnectionOptions options = {})
        : connection(withToken(std::move(options)), http) {
        connection.setTransportFactory([this](TransportKind, QObject* parent) {
            auto* transport = new FakeTransport(parent);
            transports.append(transport);
            return transport;
        });
        connection.setNegotiator([this](QString) -> QCoro::Task<Result<NegotiateResponse, HubError>> {
            ++negotiations;
            if (refuseNegotiation)
                co_return HubError{HubError::Kind::Transport, QStringLiteral("refused")};
            co_return NegotiateResponse{
                QStringLiteral("c%1").arg(negotiations), QStringLiteral("t"), {QStringLiteral("WebSockets")}};
        });
    }

    // Sets only the address and the token, leaving the timeouts and delays a case has chosen. It
    // is static because it runs in the initializer list, before the connection exists. The address
    // is only a placeholder, as negotiation and transport are both replaced.
    static HubConnectionOptions withToken(HubConnectionOptions options) {
        options.hubUrl = QUrl(QStringLiteral("http://127.0.0.1:1/hubs/chat"));
        options.accessTokenFactory = []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); };
        return options;
    }

    // The newest transport, since a reconnection creates another one. Null means either that none
    // was created or that the last one has been deleted.
    FakeTransport* transport() const { return transports.isEmpty() ? nullptr : transports.last().data(); }
    // The connection's start yields an error or nothing, so the negation turns "no error" into
    // true.
    bool start() { return !QCoro::waitFor(connection.start()); }
};
} // namespace

class TestHubProtocol : public QObject {
    Q_OBJECT

private slots:
    void parsesEachMessageType_data() {
        QTest::addColumn<QByteArray>("text");
        // The position of the expected alternative in the parsed variant: 0 invocation, 1 stream
        // item, 2 completion, 3 ping, 4 close, 5 unknown type. Reordering the alternatives breaks
        // these rows.
        QTest::addColumn<int>("index");
        QTest::newRow("invocation") << QByteArray(
                                           R"({"type":1,"target":"NewMessage","arguments":[{"id":"m"}]})")
                                    << 0;
        QTest::newRow("invocation without arguments") << QByteArray(R"({"type":1,"target":"Ping"})") << 0;
        QTest::newRow("stream item") << QByteArray(R"({"type":2,"invocationId":"1","item":3})") << 1;
        QTest::newRow("completion with result")
            << QByteArray(R"({"type":3,"invocationId":"1","result":5})") << 2;
        QTest::newRow("completion with error")
            << QByteArray(R"({"type":3,"invocationId":"1","error":"no"})") << 2;
        QTest::newRow("ping") << QByteArray(R"({"type":6})") << 3;
        QTest::newRow("close") << QByteArray(R"({"type":7,"error":"bye","allowReconnect":true})") << 4;
        QTest::newRow("unknown fields are ignored") << QByteArray(R"({"type":6,"extra":[1,2]})") << 3;
        QTest::newRow("a type this client does not know") << QByteArray(R"({"type":42})") << 5;
    }
    void parsesEachMessageType() {
        QFETCH(QByteArray, text);
        QFETCH(int, index);
        const auto parsed = hubProtocol::parseMessage(text);
        // The conditional keeps error() from being called on a successful result, whether or not
        // the macro evaluates its message.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error()));
        QCOMPARE(int(parsed.value().index()), index);
    }

    void framesAreCutAtTheRecordSeparatorAcrossChunks() {
        hubProtocol::FrameReader reader;
        // The chunk holds one whole frame and the first seven bytes of the next. Only the whole
        // one comes out; the reader must keep the rest for the following call.
        auto first = reader.feed(QByteArray(R"({"type":6})") + '\x1e' + R"({"type")");
        QVERIFY(first.ok());
        QCOMPARE(first.value().size(), 1);
        auto second = reader.feed(QByteArray(R"(:6})") + '\x1e');
        QVERIFY(second.ok());
        // The kept bytes and the new ones form a single message, returned without its separator.
        QCOMPARE(second.value(), QList<QByteArray>{R"({"type":6})"});
    }

    // Each malformed frame closes a live connection with a logged reason; nothing crashes and
    // nothing reconnects.
    void malformedFrameClosesTheConnection_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing type") << frame(R"({"target":"X","arguments":[]})") << "numeric type";
        QTest::newRow("type is a string") << frame(R"({"type":"1","target":"X"})") << "numeric type";
        QTest::newRow("type is fractional") << frame(R"({"type":1.5,"target":"X"})") << "whole number";
        // Unbalanced braces are spelled \x7b so that moc can skip over them.
        QTest::newRow("truncated JSON") << frame("\x7b\"type\":1,\"target\":\"X\",\"argu") << "invalid JSON";
        QTest::newRow("not an object") << frame(R"([1,2,3])") << "not a JSON object";
        // A lone separator still delimits a message, one of length zero, which is not valid JSON.
        QTest::newRow("empty message") << frame("") << "invalid JSON";
        QTest::newRow("invocation without target")
            << frame(R"({"type":1,"arguments":[]})") << "without a target";
        QTest::newRow("target is a number") << frame(R"({"type":1,"target":7})") << "without a target";
        QTest::newRow("arguments not an array")
            << frame(R"({"type":1,"target":"X","arguments":{}})") << "not an array";
        QTest::newRow("invocationId is a number")
            << frame(R"({"type":1,"target":"X","invocationId":3})") << "not a string";
        QTest::newRow("completion without id")
            << frame(R"({"type":3,"result":1})") << "without an invocationId";
        QTest::newRow("completion error not a string")
            << frame(R"({"type":3,"invocationId":"1","error":5})") << "not a string";
        // Well formed for the parser, which accepts such an item in parsesEachMessageType; it is
        // the connection that rejects it, as no stream was requested.
        QTest::newRow("stream item for no stream")
            << frame(R"({"type":2,"invocationId":"1","item":1})") << "stream item";
        QTest::newRow("close error not a string") << frame(R"({"type":7,"error":{}})") << "not a string";
        QTest::newRow("huge frame") << QByteArray(2 * 1024 * 1024, 'a') + '\x1e' << "exceeds the limit";
        // Without a separator the frame never completes, so the limit has to apply to buffered
        // bytes as well, or the buffer could grow without end.
        QTest::newRow("huge unterminated frame") << QByteArray(2 * 1024 * 1024, 'a') << "exceeds the limit";
        // The length is given explicitly because the data begins with a zero byte. The fourth byte
        // is the separator.
        QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe\x1e", 4) << "invalid JSON";
    }
    void malformedFrameClosesTheConnection() {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        FakeConnection hub;
        QVERIFY(hub.start());
        QCOMPARE(hub.connection.state(), HubConnection::State::Connected);
        QSignalSpy closed(&hub.connection, &HubConnection::closed);
        QSignalSpy reconnecting(&hub.connection, &HubConnection::reconnecting);

        // The pattern ties the reason to the "malformed message:" prefix, so a row cannot pass on
        // some other warning. The reason is escaped to match literally.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("malformed message:.*" + QRegularExpression::escape(reason)));
        hub.transport()->deliver(data);

        // No event loop runs between the delivery and this check, so the connection must close
        // inside the call.
        QCOMPARE(closed.size(), 1);
        const auto error = closed.first().first().value<std::optional<HubError>>();
        QVERIFY(error);
        QCOMPARE(error->kind, HubError::Kind::Protocol);
        QCOMPARE(hub.connection.state(), HubConnection::State::Disconnected);
        QCOMPARE(reconnecting.size(), 0);
        // Either outcome counts as released: the transport is already deleted, or it still exists
        // but has been stopped.
        QVERIFY(hub.transport() == nullptr || hub.transport()->stopped);
    }

    // The protocol client says only what went wrong unless asked for more.
    void theProtocolClientLogsWarningsAndWorse() {
        // Cases in this class that expect a warning depend on this level too: with warnings
        // disabled, their announced messages would never appear. Logging rules set in the
        // environment can change the result.
        QVERIFY(!lcHubClient().isDebugEnabled());
        QVERIFY(!lcHubClient().isInfoEnabled());
        QVERIFY(lcHubClient().isWarningEnabled());
        QVERIFY(lcHubClient().isCriticalEnabled());
    }

    // What the protocol allows but this client does not expect is logged and ignored, as the
    // protocol's reference clients do; the next message is handled as usual.
    void unknownMessagesAreIgnored_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unknown type") << frame(R"({"type":42})") << "unknown type 42";
        QTest::newRow("cancel is only for servers")
            << frame(R"({"type":5,"invocationId":"1"})") << "unknown type 5";
        QTest::newRow("completion for an unknown id")
            << frame(R"({"type":3,"invocationId":"999","result":1})") << "unknown invocation";
    }
    void unknownMessagesAreIgnored() {
        QFETCH(QByteArray, data);
        QFETCH(QString, logged);
        FakeConnection hub;
        QVERIFY(hub.start());
        QSignalSpy closed(&hub.connection, &HubConnection::closed);
        QJsonArray received;
        hub.connection.on(QStringLiteral("Next"), [&](const QJsonArray& arguments) { received = arguments; });

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        // Both frames travel in one chunk, so the handler runs only if the ignored message does
        // not make the connection drop the rest of the data.
        hub.transport()->deliver(data + frame(R"({"type":1,"target":"Next","arguments":[7]})"));

        QCOMPARE(received, QJsonArray{7});
        QCOMPARE(closed.size(), 0);
        QCOMPARE(hub.connection.state(), HubConnection::State::Connected);
    }

    void aMalformedFrameFailsWaitingInvocations() {
        FakeConnection hub;
        QVERIFY(hub.start());
        // Left unanswered on purpose, so that it is still waiting when the connection breaks down.
        auto pending = hub.connection.invoke(QStringLiteral("Ping"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("malformed message"));
        // A single opening brace, which is enough to be invalid JSON.
        hub.transport()->deliver(frame("\x7b"));
        // The caller must get the protocol error that closed the connection; an invocation left
        // pending would block this wait.
        const auto result = QCoro::waitFor(std::move(pending));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, HubError::Kind::Protocol);
    }

    void invocationsCompleteWithTheirResultOrError() {
        FakeConnection hub;
        QVERIFY(hub.start());
        auto first = hub.connection.invoke(QStringLiteral("Add"), {1, 2});
        auto second = hub.connection.invoke(QStringLiteral("Fail"));
        // Read before either task is awaited, so invoke() must have sent its frame by the time it
        // returns.
        const QList<QByteArray> sent = hub.transport()->sent;
        QCOMPARE(sent.size(), 3); // handshake and two invocations
        // Removes the trailing separator, which is not part of the JSON.
        const QJsonObject firstSent = QJsonDocument::fromJson(sent.at(1).chopped(1)).object();
        QCOMPARE(firstSent.value("target").toString(), QStringLiteral("Add"));
        QCOMPARE(firstSent.value("arguments").toArray(), (QJsonArray{1, 2}));
        const QString firstId = firstSent.value("invocationId").toString();
        const QString secondId =
            QJsonDocument::fromJson(sent.at(2).chopped(1)).object().value("invocationId").toString();
        QVERIFY(firstId != secondId);

        // Answers arrive in the other order, both in one chunk.
        hub.transport()->deliver(
            QStringLiteral(R"({"type":3,"invocationId":"%1","error":"nope"})").arg(secondId).toUtf8() +
            '\x1e' + QStringLiteral(R"({"type":3,"invocationId":"%1","result":3})").arg(firstId).toUtf8() +
            '\x1e');
        // Results are matched by id, not by order: the first call gets 3 although its answer came
        // second.
        const auto firstResult = QCoro::waitFor(std::move(first));
        const auto secondResult = QCoro::waitFor(std::move(second));
        QVERIFY(firstResult.ok());
        QCOMPARE(firstResult.value().toInt(), 3);
        QVERIFY(!secondResult.ok());
        // An error reported by the hub method has its own kind, apart from the Protocol errors
        // that end the connection.
        QCOMPARE(secondResult.error().kind, HubError::Kind::Invocation);
        QCOMPARE(secondResult.error().message, QStringLiteral("nope"));
    }

    void serverInvocationsReachHandlersRegardlessOfCase() {
        FakeConnection hub;
        QList<QJsonArray> calls;
        hub.connection.on(QStringLiteral("NewMessage"),
                          [&](const QJsonArray& arguments) { calls.append(arguments); });
        QVERIFY(hub.start());
        // The first target differs from the registered name only in case. The second has no
        // handler and must be passed over without a warning being required or the connection
        // closing.
        hub.transport()->deliver(frame(R"({"type":1,"target":"newmessage","arguments":[{"id":"a"}]})") +
                                 frame(R"({"type":1,"target":"Unhandled","arguments":[]})") +
                                 frame(R"({"type":1,"target":"NewMessage","arguments":[{"id":"b"}]})"));
        // The two calls are "a" and "b", in the order they were sent.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).first().toObject().value("id").toString(), QStringLiteral("b"));
        QCOMPARE(hub.connection.state(), HubConnection::State::Connected);
    }

    void handshakeRefusalFailsTheStart() {
        FakeConnection hub;
        // Replaces the factory set by FakeConnection, so its transport list stays empty and
        // transport() is null in this case.
        hub.connection.setTransportFactory([&](TransportKind, QObject* parent) {
            auto* transport = new FakeTransport(parent);
            // Keeps the fake from accepting the handshake itself, leaving the refusal below as the
            // only answer.
            transport->answerHandshake = false;
            connect(transport, &FakeTransport::sentData, transport, [transport](const QByteArray&) {
                // Delivers the refusal from the event loop and not from inside the client's send.
                // With the transport as context, the call is dropped if the transport is destroyed
                // first.
                QTimer::singleShot(0, transport,
                                   [transport] { transport->deliver(frame(R"({"error":"no json"})")); });
            });
            return transport;
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused the handshake"));
        const auto error = QCoro::waitFor(hub.connection.start());
        QVERIFY(error);
        // The text from the server's refusal reaches the caller unchanged.
        QCOMPARE(error->message, QStringLiteral("no json"));
        QCOMPARE(hub.connection.state(), HubConnection::State::Disconnected);
    }

    void keepAlivePingsWhileIdle() {
        HubConnectionOptions options;
        options.keepAliveInterval = 30ms;
        FakeConnection hub(options);
        QVERIFY(hub.start());
        // Two pings show that the timer repeats; a single one could come from a timer that fires
        // once.
        QTRY_VERIFY(hub.transport()->sent.count(hubProtocol::encodePing()) >= 2);
    }

    void serverSilenceStartsReconnection() {
        HubConnectionOptions options;
        // The case delivers nothing after the handshake, so this limit runs out by itself and the
        // silence is treated as a lost connection.
        options.serverTimeout = 50ms;
        options.reconnectDelays = {0ms};
        FakeConnection hub(options);
        QVERIFY(hub.start());
        QSignalSpy reconnecting(&hub.connection, &HubConnection::reconnecting);
        QSignalSpy reconnected(&hub.connection, &HubConnection::reconnected);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no message from the hub"));
        QTRY_COMPARE(reconnecting.size(), 1);
        QTRY_COMPARE(reconnected.size(), 1);
        // The signal carries the new connection id: the start negotiated c1, the single retry c2.
        QCOMPARE(reconnected.first().first().toString(), QStringLiteral("c2"));
    }

    void lostConnectionRetriesEachDelayThenCloses() {
        HubConnectionOptions options;
        options.reconnectDelays = {0ms, 10ms, 20ms, 30ms, 40ms};
        FakeConnection hub(options);
        QVERIFY(hub.start());
        QSignalSpy closed(&hub.connection, &HubConnection::closed);
        // Set after the start has succeeded, so only the retries are refused.
        hub.refuseNegotiation = true;
        hub.transport()->breakConnection();
        QCOMPARE(hub.connection.state(), HubConnection::State::Reconnecting);
        QTRY_COMPARE(closed.size(), 1);
        // One negotiation for the start and one for each of the five delays, six in all. The
        // delays add up to 100 ms, well within the time QTRY_COMPARE waits.
        QCOMPARE(hub.negotiations, 1 + 5);
        QCOMPARE(hub.connection.state(), HubConnection::State::Disconnected);
    }

    void closeMessageReconnectsOnlyWhenAllowed_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("allowed") << frame(R"({"type":7,"allowReconnect":true})") << true;
        // A close message without allowReconnect counts as not allowing it.
        QTest::newRow("not allowed") << frame(R"({"type":7})") << false;
    }
    void closeMessageReconnectsOnlyWhenAllowed() {
        QFETCH(QByteArray, message);
        QFETCH(bool, reconnects);
        HubConnectionOptions options;
        options.reconnectDelays = {0ms};
        FakeConnection hub(options);
        QVERIFY(hub.start());
        QSignalSpy reconnected(&hub.connection, &HubConnection::reconnected);
        QSignalSpy closed(&hub.connection, &HubConnection::closed);
        hub.transport()->deliver(message);
        if (reconnects) {
            QTRY_COMPARE(reconnected.size(), 1);
        } else {
            // With no retry to wait for, the close must already be complete when the delivery
            // returns.
            QCOMPARE(closed.size(), 1);
            QCOMPARE(hub.connection.state(), HubConnection::State::Disconnected);
        }
    }

    void stopDuringReconnectionEndsIt() {
        HubConnectionOptions options;
        // Ten seconds is far longer than the case takes, so the retry is still waiting when stop()
        // is called.
        options.reconnectDelays = {10000ms};
        FakeConnection hub(options);
        QVERIFY(hub.start());
        hub.transport()->breakConnection();
        QCOMPARE(hub.connection.state(), HubConnection::State::Reconnecting);
        QSignalSpy closed(&hub.connection, &HubConnection::closed);
        QCoro::waitFor(hub.connection.stop());
        // Stopping while no transport is connected must still report the end, and only once.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(hub.connection.state(), HubConnection::State::Disconnected);
        // Only the original start negotiated, so the waiting retry was cancelled before it ran.
        QCOMPARE(hub.negotiations, 1);
    }
};

// No case needs a window system, but the coroutines and timers need the event loop of the
// QCoreApplication created here.
QTEST_GUILESS_MAIN(TestHubProtocol)
#include "tst_hub_protocol.moc"
