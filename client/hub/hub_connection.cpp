/*
 * Keeps a hub session running over a replaceable transport. start() and reconnectLoop() both use
 * connectOnce(), which negotiates, opens a transport and does the handshake; after that, received
 * bytes go to the dispatcher. A server time-out, a closed transport and a malformed message all
 * end in connectionLost(), which fails the running attempt, starts reconnecting or closes.
 * Coroutines remember the generation they began with and compare it after a wait, together with a
 * QPointer to the connection, because stop() or destruction may have come in between.
 */
#include "hub/hub_connection.h"

#include "core/completion_signal.h"
#include "core/logging.h"
#include "hub/long_polling_transport.h"
#include "hub/negotiate.h"
#include "hub/websocket_transport.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <memory>

namespace zephrin {

namespace {
QString transportName(TransportKind kind) {
    return kind == TransportKind::WebSockets ? QStringLiteral("WebSockets") : QStringLiteral("LongPolling");
}

HubError stoppedError() {
    return {HubError::Kind::Closed, QStringLiteral("the connection was stopped")};
}
} // namespace

HubConnection::HubConnection(HubConnectionOptions options, HttpTransport& http, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(http)
    , m_dispatcher(m_options.maxMessageBytes) {
    // Single-shot, because sendFrame() rearms it while connected: a ping goes out only after a
    // quiet interval and then starts the next one. With the default 15000 ms, a frame sent at
    // 10000 moves the ping to 25000.
    m_keepAlive.setSingleShot(true);
    m_keepAlive.setInterval(m_options.keepAliveInterval);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { sendFrame(hubProtocol::encodePing()); });
    // onReceived() restarts this timer on any data, not just on pings, so it fires after complete
    // silence from the hub.
    m_serverTimeout.setSingleShot(true);
    m_serverTimeout.setInterval(m_options.serverTimeout);
    connect(&m_serverTimeout, &QTimer::timeout, this, [this] {
        qCWarning(lcHubClient) << "no message from the hub for" << m_options.serverTimeout.count() << "ms";
        connectionLost(
            HubError{HubError::Kind::Timeout,
                     QStringLiteral("Server timeout elapsed without receiving a message from the server.")},
            true);
    });
}

HubConnection::~HubConnection() {
    ++m_generation;
    m_dispatcher.failAll(stoppedError());
    // Transport signals are cut off so that none reaches a half-destroyed object.
    if (m_transport)
        m_transport->disconnect(this);
}

HubTransport* HubConnection::createTransport(TransportKind kind) {
    if (m_transportFactory)
        return m_transportFactory(kind, this);
    if (kind == TransportKind::WebSockets)
        return new WebSocketTransport(m_options.accessTokenFactory, this);
    return new LongPollingTransport(m_http, m_options.accessTokenFactory, this);
}

void HubConnection::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QCoro::Task<std::optional<HubError>> HubConnection::start() {
    // Also refuses while reconnecting or disconnecting, so two attempts never share the handshake
    // fields.
    if (m_state != State::Disconnected)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("the connection is not disconnected")};
    QPointer self(this);
    const quint64 generation = m_generation;
    setState(State::Connecting);
    const std::optional<HubError> error = co_await connectOnce(generation);
    // After a stop() the state belongs to that call, so it is left untouched here.
    if (!self || generation != m_generation)
        co_return error ? error : stoppedError();
    if (error) {
        discardTransport();
        setState(State::Disconnected);
        co_return error;
    }
    setState(State::Connected);
    co_return std::nullopt;
}

QCoro::Task<std::optional<HubError>> HubConnection::connectOnce(quint64 generation) {
    QPointer self(this);
    const std::optional<HubError> transportError = co_await openTransport(generation);
    if (!self || generation != m_generation)
        co_return stoppedError();
    if (transportError)
        co_return transportError;
    const std::optional<HubError> handshakeError = co_await handshake(generation);
    if (!self || generation != m_generation)
        co_return stoppedError();
    if (handshakeError) {
        discardTransport();
        co_return handshakeError;
    }
    // Both timers run from a finished handshake until discardTransport() or stop() halts them.
    m_keepAlive.start();
    m_serverTimeout.start();
    co_return std::nullopt;
}

QCoro::Task<std::optional<HubError>> HubConnection::openTransport(quint64 generation) {
    QPointer self(this);
    // Local copies stay usable after a wait without reading members of a connection that may be
    // gone.
    HttpTransport& http = m_http;
    const QUrl hubUrl = m_options.hubUrl;
    std::optional<HubError> lastError;
    bool first = true;
    for (const TransportKind kind : m_options.transports) {
        // A connection token serves one transport attempt, so each attempt negotiates afresh.
        const QString token = co_await m_options.accessTokenFactory();
        if (!self || generation != m_generation)
            co_return stoppedError();
        // Not a conditional expression: g++ 12 miscompiles co_await inside one.
        Result<NegotiateResponse, HubError> negotiated;
        if (m_negotiator)
            negotiated = co_await m_negotiator(token);
        else
            negotiated = co_await negotiate(http, hubUrl, token);
        if (!self || generation != m_generation)
            co_return stoppedError();
        // A failed negotiation ends the whole attempt; falling back is for transports that could
        // not connect.
        if (!negotiated.ok())
            co_return negotiated.error();
        // The service does not offer this kind, so the next preference is tried with a new
        // negotiation.
        if (!negotiated.value().transports.contains(transportName(kind)))
            continue;
        if (!first)
            qCInfo(lcHubClient) << "falling back to" << transportName(kind);
        first = false;

        HubTransport* transport = createTransport(kind);
        // Adopted before connecting, so that data or a close arriving during connect() is already
        // handled.
        adoptTransport(transport);
        m_connectionId = negotiated.value().connectionId;
        const std::optional<HubError> error =
            co_await transport->connect(connectionUrl(hubUrl, negotiated.value().connectionToken));
        if (!self || generation != m_generation)
            co_return stoppedError();
        if (!error) {
            m_transportKind = kind;
            co_return std::nullopt;
        }
        qCInfo(lcHubClient) << transportName(kind) << "could not connect:" << error->message;
        discardTransport();
        // Another transport would present the same kind of credentials, so a rejected token stops
        // the fall-back.
        if (error->isUnauthorized())
            co_return error;
        lastError = error;
    }
    co_return lastError
        ? lastError
        : HubError{HubError::Kind::Protocol, QStringLiteral("the service offers no usable transport")};
}

QCoro::Task<std::optional<HubError>> HubConnection::handshake(quint64 generation) {
    QPointer self(this);
    // Everything left from an earlier attempt is cleared before the request goes out, since the
    // answer is judged by these fields.
    m_handshakeDone = false;
    m_handshakeBuffer.clear();
    m_attemptError.reset();
    m_dispatcher.resetFraming();
    auto signal = std::make_unique<CompletionSignal>();
    m_attemptSignal = signal.get();
    sendFrame(hubProtocol::handshakeRequest());
    // The signal may have completed inside sendFrame(); waiting for it then would miss it and run
    // into the time-out.
    if (!signal->isDone())
        co_await qCoro(signal.get(), &CompletionSignal::completed, m_options.handshakeTimeout);
    if (!self || generation != m_generation)
        co_return stoppedError();
    // The wait ends on completion or on time-out, and the signal's own flag tells which.
    if (!signal->isDone())
        co_return HubError{HubError::Kind::Timeout, QStringLiteral("the handshake was not answered in time")};
    // Empty when the hub accepted; otherwise what failAttempt() stored.
    co_return m_attemptError;
}

void HubConnection::failAttempt(const HubError& error) {
    // Stored before completing the signal, because the waiting handshake() reads it on waking.
    // With no handshake waiting, it is just recorded.
    m_attemptError = error;
    if (m_attemptSignal)
        m_attemptSignal->complete();
}

void HubConnection::adoptTransport(HubTransport* transport) {
    discardTransport();
    m_transport = transport;
    connect(transport, &HubTransport::received, this, &HubConnection::onReceived);
    connect(transport, &HubTransport::closed, this, &HubConnection::onTransportClosed);
}

void HubConnection::discardTransport() {
    m_keepAlive.stop();
    m_serverTimeout.stop();
    m_transportKind.reset();
    if (!m_transport)
        return;
    // Events of a discarded transport never reach the connection again.
    HubTransport* transport = std::exchange(m_transport, nullptr);
    transport->disconnect(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda at the first suspension. The task
    // is not awaited, so callers go on while the old transport stops.
    [](QPointer<HubTransport> old) -> QCoro::Task<> {
        co_await old->stop();
        if (old)
            old->deleteLater();
    }(transport);
}

void HubConnection::sendFrame(const QByteArray& frame) {
    if (!m_transport)
        return;
    m_transport->send(frame);
    // The handshake request does not start the keep-alive; connectOnce() does that once the hub
    // has accepted.
    if (m_handshakeDone && m_state == State::Connected)
        m_keepAlive.start();
}

void HubConnection::onReceived(const QByteArray& data) {
    QPointer self(this);
    m_serverTimeout.start();
    QByteArrayView rest = data;
    if (!m_handshakeDone) {
        // The answer may arrive in pieces, so bytes are gathered until the record separator
        // appears.
        m_handshakeBuffer.append(data);
        const qsizetype end = m_handshakeBuffer.indexOf(hubProtocol::kRecordSeparator);
        if (end < 0) {
            if (m_handshakeBuffer.size() > m_options.maxMessageBytes)
                failAttempt({HubError::Kind::Protocol, QStringLiteral("the handshake answer is too large")});
            return;
        }
        m_handshakeDone = true;
        const auto refusal =
            hubProtocol::parseHandshakeResponse(QByteArrayView(m_handshakeBuffer).first(end));
        // Hub messages may follow the answer in the same chunk: if it is `{}` plus the separator,
        // `end` is 2 and the remainder starts at byte 3.
        const QByteArray remainder = m_handshakeBuffer.mid(end + 1);
        m_handshakeBuffer.clear();
        if (refusal) {
            qCWarning(lcHubClient) << "the hub refused the handshake:" << *refusal;
            failAttempt({HubError::Kind::Protocol, *refusal});
            return;
        }
        if (m_attemptSignal)
            m_attemptSignal->complete();
        if (remainder.isEmpty() || !self)
            return;
        // The handshake is now marked done, so this second pass goes straight to the dispatcher.
        onReceived(remainder);
        return;
    }

    const HubDispatcher::Outcome outcome = m_dispatcher.feed(rest);
    if (!self)
        return; // a handler destroyed the connection
    if (outcome.protocolError) {
        qCWarning(lcHubClient) << "closing the hub connection on a malformed message:"
                               << *outcome.protocolError;
        // No reconnection after a malformed message; for a close message the hub itself decides
        // through allowReconnect.
        connectionLost(HubError{HubError::Kind::Protocol, *outcome.protocolError}, false);
    } else if (outcome.close) {
        if (outcome.close->error)
            qCWarning(lcHubClient) << "the hub closed the connection:" << *outcome.close->error;
        connectionLost(outcome.close->error
                           ? std::optional<HubError>(HubError{HubError::Kind::Closed, *outcome.close->error})
                           : std::nullopt,
                       outcome.close->allowReconnect);
    }
}

void HubConnection::onTransportClosed(const std::optional<HubError>& error) {
    if (error)
        qCInfo(lcHubClient) << "hub transport closed:" << error->message;
    connectionLost(error, true);
}

// Where every loss is judged by the current state. While disconnected or disconnecting it is
// ignored, so a late event cannot emit `closed` again.
void HubConnection::connectionLost(const std::optional<HubError>& error, bool mayReconnect) {
    if (m_state == State::Connecting || m_state == State::Reconnecting) {
        // Inside an attempt: the attempt fails and its owner decides.
        failAttempt(
            error.value_or(HubError{HubError::Kind::Closed, QStringLiteral("the connection closed")}));
        return;
    }
    if (m_state != State::Connected)
        return;
    discardTransport();
    // Waiting invocations fail once the state says why, so their callers can tell.
    const HubError failure =
        error.value_or(HubError{HubError::Kind::Closed, QStringLiteral("the connection closed")});
    // An empty delay list turns automatic reconnection off.
    if (mayReconnect && !m_options.reconnectDelays.isEmpty()) {
        setState(State::Reconnecting);
        m_dispatcher.failAll(failure);
        // Not awaited: a QCoro task starts running at once and keeps its own frame alive until it
        // ends.
        reconnectLoop(error, m_generation);
        return;
    }
    setState(State::Disconnected);
    m_dispatcher.failAll(failure);
    emit closed(error);
}

QCoro::Task<> HubConnection::reconnectLoop(std::optional<HubError> cause, quint64 generation) {
    QPointer self(this);
    setState(State::Reconnecting);
    emit reconnecting(cause);
    // A slot of `reconnecting` may have stopped or destroyed the connection.
    if (!self || generation != m_generation)
        co_return;
    std::optional<HubError> lastError = cause;
    const auto delays = m_options.reconnectDelays;
    // The default delays of 0, 1000, 3000, 5000 and 10000 ms give five attempts with 19 seconds of
    // waiting in total, plus the time the attempts take.
    for (int attempt = 0; attempt < delays.size(); ++attempt) {
        if (delays.at(attempt).count() > 0)
            co_await QCoro::sleepFor(delays.at(attempt));
        if (!self || generation != m_generation)
            co_return;
        // The state stays Reconnecting throughout, so a loss during an attempt comes back as its
        // error instead of starting a second loop.
        const std::optional<HubError> error = co_await connectOnce(generation);
        if (!self || generation != m_generation)
            co_return;
        if (!error) {
            setState(State::Connected);
            emit reconnected(m_connectionId);
            co_return;
        }
        discardTransport();
        qCInfo(lcHubClient) << "reconnect attempt" << attempt + 1 << "of" << delays.size()
                            << "failed:" << error->message;
        lastError = error;
    }
    setState(State::Disconnected);
    // Reports the error of the last attempt, or the original cause if none was made.
    emit closed(lastError);
}

QCoro::Task<> HubConnection::stop() {
    if (m_state == State::Disconnected || m_state == State::Disconnecting)
        co_return;
    QPointer self(this);
    // Raised before anything is woken, so that attempts resuming because of the calls below see
    // they are outdated and leave the state alone.
    ++m_generation;
    setState(State::Disconnecting);
    // Wakes a handshake that is still waiting for its answer.
    failAttempt(stoppedError());
    m_dispatcher.failAll(stoppedError());
    m_keepAlive.stop();
    m_serverTimeout.stop();
    if (m_transport) {
        // Detached before the wait, so nothing more is sent through it and its closing is not
        // taken for a lost connection.
        QPointer<HubTransport> transport = std::exchange(m_transport, nullptr);
        transport->disconnect(this);
        co_await transport->stop();
        if (transport)
            transport->deleteLater();
    }
    // The connection may have been destroyed while the transport was stopping.
    if (!self)
        co_return;
    m_transportKind.reset();
    setState(State::Disconnected);
    emit closed(std::nullopt);
}

QCoro::Task<Result<QJsonValue, HubError>> HubConnection::invoke(QString method, QJsonArray arguments) {
    if (m_state != State::Connected || !m_transport)
        co_return HubError{HubError::Kind::Closed,
                           QStringLiteral("Cannot invoke '%1': not connected").arg(method)};
    auto done = std::make_unique<CompletionSignal>();
    // Shared with the callback, so the result has a valid place to go even if this coroutine's
    // frame is gone; the QPointer guards the signal in the same way.
    auto outcome = std::make_shared<Result<QJsonValue, HubError>>();
    const QString id = m_dispatcher.registerInvocation(
        [signal = QPointer(done.get()), outcome](Result<QJsonValue, HubError> result) {
            *outcome = std::move(result);
            if (signal)
                signal->complete();
        });
    // The callback is registered before sending, so an answer that arrives during the send finds
    // its invocation.
    sendFrame(hubProtocol::encodeInvocation(id, method, arguments));
    // No time limit here: the wait ends with the hub's answer, or with failAll() when the
    // connection is lost, stopped or destroyed.
    if (!done->isDone())
        co_await qCoro(done.get(), &CompletionSignal::completed);
    co_return *outcome;
}

bool HubConnection::send(const QString& method, const QJsonArray& arguments) {
    if (m_state != State::Connected || !m_transport)
        return false;
    // Without an id no completion is registered, so true means the frame was handed to the
    // transport, not that the hub received it.
    sendFrame(hubProtocol::encodeInvocation(std::nullopt, method, arguments));
    return true;
}

} // namespace zephrin
