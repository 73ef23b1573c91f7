#pragma once

#include "hub/held_reply.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <optional>

struct HubTimings {
    int keepAliveMs = 15000;
    int clientTimeoutMs = 30000;
    // How long a long poll waits for something to send before it answers empty.
    int pollTimeoutMs = 90000;
};

struct HubIdentity {
    QString userId;
    QString username;
    QString displayName;
};

// One client connection to the hub over WebSocket or long polling: framing, handshake,
// keep-alive and time-out. What the messages mean is the hub's business.
class HubPeer final : public QObject {
    Q_OBJECT

public:
    enum class Transport { None, WebSockets, LongPolling };

    HubPeer(QString connectionId, QString connectionToken, HubIdentity identity, HubTimings timings,
            QObject* parent = nullptr);
    ~HubPeer() override;

    const QString& connectionId() const { return m_connectionId; }
    const QString& connectionToken() const { return m_connectionToken; }
    const HubIdentity& identity() const { return m_identity; }
    Transport transport() const { return m_transport; }
    bool isClosed() const { return m_closed; }
    QSet<QString>& groups() { return m_groups; }

    void attachWebSocket(std::unique_ptr<QWebSocket> socket);
    // Long polling: the first poll binds the transport and is answered at once.
    void poll(HeldReply reply);
    // Frames the client sent (a WebSocket text message or a long-polling POST body).
    void receive(const QByteArray& data);

    void send(const QByteArray& frame);
    // Ends the connection politely: a close message, then the transport.
    void close(const QString& error = {});
    // Ends the connection as a network failure would: no close message.
    void drop();

signals:
    void handshakeCompleted();
    void invoked(const QString& invocationId, const QString& target, const QJsonArray& arguments);
    void closed();

private:
    void handleMessage(const QByteArray& text);
    void handleHandshake(const QByteArray& text);
    void flushPoll();
    void finish();

    QString m_connectionId;
    QString m_connectionToken;
    HubIdentity m_identity;
    HubTimings m_timings;
    Transport m_transport = Transport::None;
    std::unique_ptr<QWebSocket> m_socket;
    std::optional<HeldReply> m_poll;
    QTimer m_pollTimer;
    QByteArray m_outbox; // long polling: frames waiting for the next poll
    QByteArray m_inbox;  // a partial message
    bool m_handshakeDone = false;
    bool m_closed = false;
    QTimer m_keepAlive;
    QTimer m_clientTimeout;
    QSet<QString> m_groups;
};
