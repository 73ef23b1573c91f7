/*
 * Runs one signalling socket from opening to teardown. connect() opens it and waits on a
 * PendingValue, which m_settleJoin fills from the first message, from fail() or from close().
 * After the join, messages go out through responseReceived while two timers watch the server: one
 * sends pings, the other ends the connection unless a pong stops it. Socket errors, timeouts and
 * the server's own close meet in fail(), and the socket is given up in shutDown(), which does no
 * harm when repeated.
 */
#include "voice/room/signal_client.h"

#include "voice/room/pending_value.h"
#include "voice/room/room_logging.h"
#include "voice/room/signal_url.h"

#include <QDateTime>
#include <QWebSocket>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

RoomError failure(const QString& message) {
    return {RoomError::Kind::Failed, message};
}

} // namespace

SignalClient::SignalClient(QObject* parent)
    : QObject(parent) {
    m_pingTimer.setParent(this);
    m_pongDeadline.setParent(this);
    m_pongDeadline.setSingleShot(true);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, &SignalClient::sendPing);
    QObject::connect(&m_pongDeadline, &QTimer::timeout, this,
                     [this] { fail(u"the server stopped answering pings"_s); });
}

SignalClient::~SignalClient() {
    m_closing = true;
    shutDown();
}

QCoro::Task<RoomResult<livekit::JoinResponse>> SignalClient::connect(QUrl signalUrl,
                                                                     std::chrono::milliseconds timeout) {
    // Ends an earlier join as Aborted and drops its socket. It sets m_closing, so the flag is
    // cleared after it; otherwise a later loss would pass for a requested end.
    close();
    m_closing = false;

    auto wait = std::make_shared<PendingValue<RoomResult<livekit::JoinResponse>>>();
    // Holds the wait weakly, so a settlement that arrives after connect() has finished is ignored.
    m_settleJoin = [weak = std::weak_ptr(wait)](RoomResult<livekit::JoinResponse> result) {
        if (const auto wait = weak.lock())
            wait->settle(std::move(result));
    };

    m_socket = std::make_unique<QWebSocket>();
    m_socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    QWebSocket* socket = m_socket.get();
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &SignalClient::onBinaryMessage);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this] { fail(u"the server sent a text frame"_s); });
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) { fail(u"socket error: "_s + socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const QString reason = socket->closeReason();
        fail(reason.isEmpty() ? u"the server closed the connection"_s
                              : u"the server closed the connection: "_s + reason);
    });
    qCInfo(lcRoom).noquote() << "signalling to" << signalUrlForLog(signalUrl);
    socket->open(signalUrl);

    // The client is still there when the wait times out: its end settles the wait.
    const bool settled = co_await waitFor(wait, timeout);
    if (!settled)
        fail(u"no join response in time"_s);
    // A timeout has a value here too: fail() stores its error through m_settleJoin before it
    // returns.
    RoomResult<livekit::JoinResponse> result = std::move(*wait->value);
    co_return result;
}

void SignalClient::onBinaryMessage(const QByteArray& message) {
    livekit::SignalResponse response;
    // The size is checked first, which also keeps the cast to int in range.
    if (message.size() > kMaxMessageBytes ||
        !response.ParseFromArray(message.constData(), int(message.size()))) {
        fail(u"unreadable message of %1 bytes"_s.arg(message.size()));
        return;
    }
    if (!m_joined) {
        if (response.has_leave()) {
            fail(u"the server refused the join (reason %1)"_s.arg(int(response.leave().reason())));
            return;
        }
        if (!response.has_join()) {
            fail(u"the first message is not a join response"_s);
            return;
        }
        // Set before the join is settled, since send() refuses requests until then and the
        // awaiting caller may send at once.
        m_joined = true;
        startPings(response.join());
        if (const auto settle = std::exchange(m_settleJoin, nullptr))
            settle(response.join());
        return;
    }
    // Either form of pong will do, as sendPing() sends both forms of ping. The pong is still
    // passed on below.
    if (response.has_pong() || response.has_pong_resp())
        m_pongDeadline.stop();
    emit responseReceived(response);
}

void SignalClient::startPings(const livekit::JoinResponse& join) {
    // A missing or zero timeout becomes one second, so the deadline cannot fire at once.
    m_pongDeadline.setInterval(std::chrono::seconds(std::max(join.ping_timeout(), 1)));
    // Without an interval no pings are sent, and the deadline, started in sendPing(), does not run
    // either.
    if (join.ping_interval() <= 0)
        return;
    m_pingTimer.start(std::chrono::seconds(join.ping_interval()));
}

void SignalClient::sendPing() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    livekit::SignalRequest ping;
    ping.set_ping(now);
    livekit::SignalRequest pingRequest;
    pingRequest.mutable_ping_req()->set_timestamp(now);
    if (!send(ping) || !send(pingRequest))
        return;
    // A running deadline is left alone. With an interval of 5 s and a timeout of 15 s, the ping at
    // 0 s starts it, those at 5 and 10 s do not move it, and it fires at 15 s; restarting it each
    // time would put it off for ever.
    if (!m_pongDeadline.isActive())
        m_pongDeadline.start();
}

// True means that the socket took the whole message, not that the server received it.
bool SignalClient::send(const livekit::SignalRequest& request) {
    if (!m_joined || !m_socket)
        return false;
    const std::string bytes = request.SerializeAsString();
    return m_socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size()))) ==
           qint64(bytes.size());
}

void SignalClient::leave() {
    if (m_joined && m_socket) {
        livekit::SignalRequest request;
        livekit::LeaveRequest* leave = request.mutable_leave();
        leave->set_can_reconnect(false);
        leave->set_reason(livekit::CLIENT_INITIATED);
        leave->set_action(livekit::LeaveRequest::DISCONNECT);
        send(request);
        m_socket->flush();
        m_closing = true;
        // Cut off before closing, so the socket's disconnected signal does not reach fail().
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        // A close handshake, so the leave goes out before the socket does.
        m_socket->close();
    }
    close();
}

void SignalClient::close() {
    m_closing = true;
    if (const auto settle = std::exchange(m_settleJoin, nullptr))
        settle(RoomError{RoomError::Kind::Aborted, u"closed before the join response"_s});
    shutDown();
}

// Does nothing once the socket is gone, so of several reports about one ending the first counts.
void SignalClient::fail(const QString& reason) {
    if (!m_socket)
        return;
    qCWarning(lcRoom).noquote() << "signalling ended:" << reason;
    // Read now, because shutDown() clears m_joined. A failure before the join is reported through
    // the result of connect() and not through lost.
    const bool wasAskedFor = m_closing;
    const bool wasJoined = m_joined;
    if (const auto settle = std::exchange(m_settleJoin, nullptr))
        settle(failure(reason));
    shutDown();
    if (!wasAskedFor && wasJoined)
        emit lost(reason);
}

void SignalClient::shutDown() {
    m_pingTimer.stop();
    m_pongDeadline.stop();
    m_joined = false;
    if (!m_socket)
        return;
    // Must precede abort(), whose disconnected signal would otherwise enter fail() again. A socket
    // already closing is not aborted, so that the handshake begun by leave() can go on.
    QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    if (m_socket->state() != QAbstractSocket::UnconnectedState &&
        m_socket->state() != QAbstractSocket::ClosingState)
        m_socket->abort();
    // Possibly inside one of the socket's own signals.
    m_socket.release()->deleteLater();
}

} // namespace zephrin
