#pragma once

#include "hub/hub_transport.h"

namespace zephrin {

class HttpTransport;

// The hub over long polling, for when WebSockets are refused: GET polls for messages, POST
// sends, DELETE ends the connection. Every request carries the bearer token.
class LongPollingTransport final : public HubTransport {
    Q_OBJECT

public:
    LongPollingTransport(HttpTransport& http, AccessTokenFactory accessTokenFactory,
                         QObject* parent = nullptr);
    ~LongPollingTransport() override;

    QCoro::Task<std::optional<HubError>> connect(QUrl url) override;
    void send(const QByteArray& data) override;
    QCoro::Task<> stop() override;

private:
    struct Reply;
    QCoro::Task<Reply> request(QByteArray method, QByteArray body = {});
    QCoro::Task<> pollLoop();
    QCoro::Task<> sendLoop();
    void finish(std::optional<HubError> error);

    HttpTransport& m_http;
    AccessTokenFactory m_accessTokenFactory;
    QUrl m_url;
    QByteArray m_outbox;
    bool m_running = false;
    bool m_sending = false;
    bool m_finished = false;
};

} // namespace zephrin
