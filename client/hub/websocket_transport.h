#pragma once

#include "hub/hub_transport.h"

#include <QWebSocket>

namespace zephrin {

// The hub over a WebSocket. The access token travels in the access_token query parameter, so
// the URL is a secret and is never logged.
class WebSocketTransport final : public HubTransport {
    Q_OBJECT

public:
    explicit WebSocketTransport(AccessTokenFactory accessTokenFactory, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    QCoro::Task<std::optional<HubError>> connect(QUrl url) override;
    void send(const QByteArray& data) override;
    QCoro::Task<> stop() override;

    // The WebSocket URL for a connection URL: ws(s) scheme and the token in the query.
    static QUrl socketUrl(const QUrl& connectionUrl, const QString& accessToken);

private:
    void onDisconnected();

    AccessTokenFactory m_accessTokenFactory;
    QWebSocket m_socket;
    bool m_open = false;
    bool m_stopping = false;
};

} // namespace zephrin
