/*
 * Carries hub messages over one QWebSocket. connect fetches a token, opens the socket and waits on
 * its state changes; once that succeeds, m_open lets send through and lets onDisconnected report a
 * loss. Text and binary frames both leave as bytes through received. stop marks the shutdown as
 * intended before closing, so closed is kept for connections that end without it.
 */
#include "hub/websocket_transport.h"

#include "core/logging.h"

#include <QCoroSignal>
#include <QPointer>
#include <QUrlQuery>

namespace zephrin {

WebSocketTransport::WebSocketTransport(AccessTokenFactory accessTokenFactory, QObject* parent)
    : HubTransport(parent)
    , m_accessTokenFactory(std::move(accessTokenFactory)) {
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this,
                     [this](const QString& text) { emit received(text.toUtf8()); });
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray& data) { emit received(data); });
    QObject::connect(&m_socket, &QWebSocket::disconnected, this, &WebSocketTransport::onDisconnected);
}

WebSocketTransport::~WebSocketTransport() {
    // Cut first, so that abort cannot call onDisconnected on an object being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

QUrl WebSocketTransport::socketUrl(const QUrl& connectionUrl, const QString& accessToken) {
    QUrl url = connectionUrl;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    if (!accessToken.isEmpty()) {
        QUrlQuery query(url);
        // Encoded beforehand because QUrlQuery leaves a plus sign as it is and servers commonly
        // read that as a space: a+b goes out as a%2Bb.
        query.addQueryItem(QStringLiteral("access_token"),
                           QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
        url.setQuery(query);
    }
    return url;
}

QCoro::Task<std::optional<HubError>> WebSocketTransport::connect(QUrl url) {
    // The transport may be deleted while this coroutine is suspended, so self is checked after
    // each wait, before any member is touched.
    QPointer self(this);
    const QString token = co_await m_accessTokenFactory();
    if (!self)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("transport discarded")};

    m_socket.open(socketUrl(url, token));
    while (m_socket.state() != QAbstractSocket::ConnectedState) {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            // The upgrade was refused or the service is unreachable. The reason is Qt's text,
            // which does not contain the URL.
            co_return HubError{HubError::Kind::Transport,
                               QStringLiteral("WebSocket failed to connect: %1").arg(m_socket.errorString())};
        }
        co_await qCoro(&m_socket, &QWebSocket::stateChanged);
        if (!self)
            co_return HubError{HubError::Kind::Closed, QStringLiteral("transport discarded")};
    }
    // Set only now, so a refused handshake is reported by the return value and not by closed as
    // well.
    m_open = true;
    co_return std::nullopt;
}

void WebSocketTransport::send(const QByteArray& data) {
    if (m_open)
        m_socket.sendTextMessage(QString::fromUtf8(data));
}

QCoro::Task<> WebSocketTransport::stop() {
    QPointer self(this);
    m_stopping = true;
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        co_return;
    m_socket.close();
    // close may already have ended the connection, and waiting for disconnected would then take
    // the full 5 seconds.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(&m_socket, &QWebSocket::disconnected, std::chrono::milliseconds(5000));
    if (self && m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void WebSocketTransport::onDisconnected() {
    if (!m_open || m_stopping)
        return;
    m_open = false;
    const auto code = m_socket.closeCode();
    if (code == QWebSocketProtocol::CloseCodeNormal)
        emit closed(std::nullopt);
    else
        emit closed(HubError{
            HubError::Kind::Transport,
            QStringLiteral("WebSocket closed with code %1 %2").arg(int(code)).arg(m_socket.closeReason())});
}

} // namespace zephrin
