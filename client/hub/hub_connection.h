#pragma once

#include "core/result.h"
#include "hub/hub_dispatcher.h"
#include "hub/hub_error.h"
#include "hub/hub_transport.h"
#include "hub/negotiate.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace zephrin {

class CompletionSignal;
class HttpTransport;

struct HubConnectionOptions {
    QUrl hubUrl;
    AccessTokenFactory accessTokenFactory;
    std::chrono::milliseconds keepAliveInterval{15000};
    std::chrono::milliseconds serverTimeout{30000};
    std::chrono::milliseconds handshakeTimeout{15000};
    // One attempt after each delay; when all failed the connection closes.
    QList<std::chrono::milliseconds> reconnectDelays{
        std::chrono::milliseconds(0), std::chrono::milliseconds(1000), std::chrono::milliseconds(3000),
        std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
    // In order of preference, among those the service offers.
    QList<TransportKind> transports{TransportKind::WebSockets, TransportKind::LongPolling};
    qsizetype maxMessageBytes = hubProtocol::kDefaultMaxMessageBytes;
};

// A client connection to a hub: negotiation, transport fall-back, handshake, invocations,
// server events, keep-alive, server time-out and automatic reconnection.
class HubConnection : public QObject {
    Q_OBJECT

public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting, Disconnecting };
    Q_ENUM(State)
    using TransportFactory = std::function<HubTransport*(TransportKind kind, QObject* parent)>;
    using Negotiator = std::function<QCoro::Task<Result<NegotiateResponse, HubError>>(QString accessToken)>;

    HubConnection(HubConnectionOptions options, HttpTransport& http, QObject* parent = nullptr);
    ~HubConnection() override;

    // Tests substitute transports here.
    void setTransportFactory(TransportFactory factory) { m_transportFactory = std::move(factory); }
    void setNegotiator(Negotiator negotiator) { m_negotiator = std::move(negotiator); }

    State state() const { return m_state; }
    QString connectionId() const { return m_connectionId; }
    std::optional<TransportKind> transportKind() const { return m_transportKind; }

    // Resolves once the handshake is done, or with why it could not be.
    QCoro::Task<std::optional<HubError>> start();
    // Stops at once: waiting invocations fail, no reconnection follows; emits `closed`.
    QCoro::Task<> stop();

    QCoro::Task<Result<QJsonValue, HubError>> invoke(QString method, QJsonArray arguments = {});
    // Sends without asking for a completion; false when not connected.
    bool send(const QString& method, const QJsonArray& arguments = {});
    void on(const QString& target, HubDispatcher::Handler handler) {
        m_dispatcher.on(target, std::move(handler));
    }

signals:
    void stateChanged(zephrin::HubConnection::State state);
    void reconnecting(const std::optional<zephrin::HubError>& error);
    void reconnected(const QString& connectionId);
    // After the last reconnect attempt failed, after `stop`, or when the service closed it.
    void closed(const std::optional<zephrin::HubError>& error);

private:
    QCoro::Task<std::optional<HubError>> connectOnce(quint64 generation);
    QCoro::Task<std::optional<HubError>> openTransport(quint64 generation);
    QCoro::Task<std::optional<HubError>> handshake(quint64 generation);
    QCoro::Task<> reconnectLoop(std::optional<HubError> cause, quint64 generation);
    void onReceived(const QByteArray& data);
    void onTransportClosed(const std::optional<HubError>& error);
    void failAttempt(const HubError& error);
    void connectionLost(const std::optional<HubError>& error, bool mayReconnect);
    void sendFrame(const QByteArray& frame);
    void adoptTransport(HubTransport* transport);
    void discardTransport();
    void setState(State state);
    HubTransport* createTransport(TransportKind kind);

    HubConnectionOptions m_options;
    HttpTransport& m_http;
    TransportFactory m_transportFactory;
    Negotiator m_negotiator;
    HubDispatcher m_dispatcher;
    State m_state = State::Disconnected;
    quint64 m_generation = 0; // changes on stop: work of an older generation ends quietly

    HubTransport* m_transport = nullptr;
    std::optional<TransportKind> m_transportKind;
    QString m_connectionId;

    // The handshake of the attempt in progress.
    bool m_handshakeDone = false;
    QByteArray m_handshakeBuffer;
    std::optional<HubError> m_attemptError;
    QPointer<CompletionSignal> m_attemptSignal;

    QTimer m_keepAlive;
    QTimer m_serverTimeout;
};

} // namespace zephrin
