/*
 * Runs one client connection from handshake to close, hiding from the hub which transport carries
 * it. Incoming bytes pass through receive(), which splits them into messages and emits signals for
 * the hub. Outgoing frames go through send(), straight to the socket or into an outbox that the
 * waiting poll empties. Each way of ending arrives at finish(), which emits closed() once.
 */
#include "hub/hub_peer.h"

#include "core/logging.h"
#include "hub/hub_frames.h"

#include <QJsonDocument>
#include <QJsonObject>

HubPeer::HubPeer(QString connectionId, QString connectionToken, HubIdentity identity, HubTimings timings,
                 QObject* parent)
    : QObject(parent)
    , m_connectionId(std::move(connectionId))
    , m_connectionToken(std::move(connectionToken))
    , m_identity(std::move(identity))
    , m_timings(timings) {
    m_keepAlive.setInterval(m_timings.keepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { send(hubFrames::ping()); });
    m_clientTimeout.setSingleShot(true);
    m_clientTimeout.setInterval(m_timings.clientTimeoutMs);
    connect(&m_clientTimeout, &QTimer::timeout, this, [this] {
        qCInfo(lcHub) << "connection" << m_connectionId << "timed out";
        close(QStringLiteral("Server timeout elapsed without receiving a message from the client."));
    });
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(m_timings.pollTimeoutMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (m_poll)
            m_poll->answer(200);
        m_poll.reset();
    });
    // A negotiation whose transport never comes expires like a silent client.
    m_clientTimeout.start();
}

HubPeer::~HubPeer() {
    // The socket member is destroyed after this body and may still report its disconnection;
    // without this, finish() would run on a half-destroyed peer.
    if (m_socket)
        m_socket->disconnect(this);
}

void HubPeer::attachWebSocket(std::unique_ptr<QWebSocket> socket) {
    m_transport = Transport::WebSockets;
    m_socket = std::move(socket);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { receive(text.toUtf8()); });
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& data) { receive(data); });
    connect(m_socket.get(), &QWebSocket::disconnected, this, [this] { finish(); });
    // Restarts the countdown begun at negotiation, giving the client a full period to send its
    // handshake.
    m_clientTimeout.start();
}

void HubPeer::poll(HeldReply reply) {
    if (m_closed) {
        reply.answer(204);
        return;
    }
    if (m_transport == Transport::None) {
        m_transport = Transport::LongPolling;
        m_clientTimeout.start();
        reply.answer(200);
        return;
    }
    // A newer poll replaces an older one that is still waiting.
    if (m_poll)
        m_poll->answer(200);
    m_poll.emplace(std::move(reply));
    // Frames sent between two polls are waiting in the outbox, so this poll is answered at once;
    // otherwise it is held until send() or the poll timer answers it.
    if (!m_outbox.isEmpty())
        flushPoll();
    else
        m_pollTimer.start();
}

void HubPeer::flushPoll() {
    if (!m_poll || m_outbox.isEmpty())
        return;
    m_pollTimer.stop();
    // One body may carry several frames, since each ends with its own separator. The exchange
    // empties the outbox, so no frame is delivered twice.
    m_poll->answer(200, std::exchange(m_outbox, {}));
    m_poll.reset();
}

void HubPeer::receive(const QByteArray& data) {
    if (m_closed)
        return;
    // Any data counts as a sign of life, even a partial message.
    m_clientTimeout.start();
    m_inbox.append(data);
    if (m_inbox.size() > hubFrames::kMaxMessageBytes) {
        close(QStringLiteral("Message too large."));
        return;
    }
    for (const QByteArray& message : hubFrames::takeMessages(m_inbox)) {
        // Handling one message can close the peer, and the rest of the batch must then be ignored.
        // The handshake flag is likewise read anew for each message, because a handshake and the
        // first invocation may arrive together.
        if (m_closed)
            return;
        if (m_handshakeDone)
            handleMessage(message);
        else
            handleHandshake(message);
    }
}

void HubPeer::handleHandshake(const QByteArray& text) {
    const QJsonObject request = QJsonDocument::fromJson(text).object();
    if (request.value("protocol").toString() != QLatin1String("json") ||
        request.value("version").toInt() != 1) {
        send(hubFrames::encode(
            {{"error", QStringLiteral("Only the JSON protocol, version 1, is supported.")}}));
        close();
        return;
    }
    m_handshakeDone = true;
    // An empty object tells the client that the handshake succeeded. It goes out before the
    // keep-alive starts and before the hub hears of the connection, so no other frame can precede
    // it.
    send(hubFrames::encode({}));
    m_keepAlive.start();
    emit handshakeCompleted();
}

void HubPeer::handleMessage(const QByteArray& text) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        close(QStringLiteral("Malformed message."));
        return;
    }
    const QJsonObject message = document.object();
    // A missing or non-numeric type becomes -1 and ends in the default branch, which closes the
    // connection.
    switch (message.value("type").toInt(-1)) {
    case hubFrames::Invocation: {
        const QJsonValue target = message.value("target");
        const QJsonValue arguments = message.value("arguments");
        if (!target.isString() || !(arguments.isArray() || arguments.isUndefined())) {
            close(QStringLiteral("Malformed invocation."));
            return;
        }
        // A client that wants no answer omits invocationId, which arrives at the hub as an empty
        // string.
        emit invoked(message.value("invocationId").toString(), target.toString(), arguments.toArray());
        return;
    }
    case hubFrames::StreamInvocation:
        // Refused with an error completion, so the connection stays usable.
        send(hubFrames::completionError(message.value("invocationId").toString(),
                                        QStringLiteral("Streaming is not supported.")));
        return;
    case hubFrames::CancelInvocation:
    case hubFrames::Ping:
        // Nothing to answer: receive() has already restarted the client time-out.
        return;
    case hubFrames::Close:
        finish();
        return;
    default:
        close(QStringLiteral("Unknown message type."));
    }
}

void HubPeer::send(const QByteArray& frame) {
    if (m_closed)
        return;
    if (m_transport == Transport::WebSockets) {
        if (m_socket)
            m_socket->sendTextMessage(QString::fromUtf8(frame));
        return;
    }
    m_outbox.append(frame);
    flushPoll();
}

void HubPeer::close(const QString& error) {
    if (m_closed)
        return;
    // Must come before finish(), because send() discards frames once the peer is closed.
    send(hubFrames::close(error));
    if (m_socket)
        m_socket->close();
    finish();
}

void HubPeer::drop() {
    if (m_closed)
        return;
    if (m_socket)
        m_socket->abort();
    // The poll is broken off here so that finish() finds none left to answer properly.
    if (m_poll)
        m_poll->abort();
    m_poll.reset();
    finish();
}

void HubPeer::finish() {
    if (m_closed)
        return;
    // Set before anything else, so that a second call, such as from the socket's disconnected
    // signal, returns early and closed() is emitted only once.
    m_closed = true;
    m_keepAlive.stop();
    m_clientTimeout.stop();
    m_pollTimer.stop();
    // A long-polling client learns about the end from its next poll: 204.
    if (m_poll) {
        if (!m_outbox.isEmpty())
            m_poll->answer(200, std::exchange(m_outbox, {}));
        else
            m_poll->answer(204);
        m_poll.reset();
    }
    emit closed();
}
