#pragma once

#include "core/completion_signal.h"
#include "core/realtime.h"
#include "hub/hub_connection.h"
#include "hub/hub_event_table.h"
#include "hub/hub_runtime.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zephrin {

class ConnectionStore;
class HttpTransport;
class LocalStorage;
class TokenStore;
class TypingTimers;
struct Endpoints;

struct RealtimeHubOptions {
    std::chrono::milliseconds latencyPeriod{20000};
    std::chrono::milliseconds typingLifetime{3000};
    // Timings and transports of each new connection; its URL and token factory are filled in.
    HubConnectionOptions connection;
};

// The one real-time connection of a signed-in session: starts, stops and restarts it, keeps it
// in the groups the UI wants, measures latency, announces presence and shows typing.
class RealtimeHub : public QObject, public RealtimeGroups, public RealtimeConnection {
    Q_OBJECT
    Q_PROPERTY(bool restartRunning READ restartRunning NOTIFY restartRunningChanged)

public:
    struct Services {
        const Endpoints& endpoints;
        HttpTransport& http;
        TokenStore& tokens;
        LocalStorage& localStorage;
        ConnectionStore& store;
    };

    explicit RealtimeHub(Services services, RealtimeHubOptions options = {}, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // The features' event handlers; register them before the first start.
    HubEventTable& events() { return m_events; }

    QCoro::Task<> startSignalR() override;
    QCoro::Task<> stopSignalR() override;
    QCoro::Task<> restartSignalR();

    Q_INVOKABLE void joinServer(const QString& serverId) override;
    Q_INVOKABLE void leaveServer(const QString& serverId) override;
    Q_INVOKABLE void joinChannel(const QString& channelId) override;
    Q_INVOKABLE void leaveChannel(const QString& channelId) override;
    Q_INVOKABLE void joinConversation(const QString& conversationId) override;
    Q_INVOKABLE void leaveConversation(const QString& conversationId) override;
    Q_INVOKABLE void sendTyping(const QString& channelId);
    Q_INVOKABLE void sendConversationTyping(const QString& conversationId);

    // The banner's button: a restart that the banner shows as running until it ends.
    Q_INVOKABLE void reconnectNow();
    bool restartRunning() const { return m_restartRunning; }

    const HubRuntime& runtime() const { return m_runtime; }
    HubConnection* connection() const { return m_runtime.connection; }

signals:
    // The user's own member entries take this presence (the stored preference, or "offline").
    void ownPresenceShown(const QString& status);
    void restartRunningChanged();
    // A start or reconnect has finished its group sync (tests and diagnostics).
    void groupsSynced();

private:
    HubConnection* createConnection();
    void attachLifecycleHandlers(HubConnection* connection);
    void attachTypingHandlers(HubConnection& connection);
    QCoro::Task<> runStart();
    QCoro::Task<std::optional<HubError>> openConnection(QPointer<HubConnection> connection);
    QCoro::Task<std::optional<HubError>> afterOpen(QPointer<HubConnection> connection);
    QCoro::Task<> teardownHubConnection(bool keepDesired);
    QCoro::Task<> measureHubLatency();
    void scheduleLatency();
    QCoro::Task<> announcePresence();
    QCoro::Task<std::optional<HubError>> syncHubGroups();
    QCoro::Task<std::optional<HubError>> syncOnce();
    QCoro::Task<std::optional<HubError>> invokeGroupMethod(QPointer<HubConnection> connection, QString method,
                                                           QString id);
    QCoro::Task<> latencyTick();
    void applyWish();
    bool refuseStaleWish(const char* what, const QString& id);
    bool isConnected() const;
    QString storedPresence() const;

    QCoro::Task<> onReconnected(QPointer<HubConnection> connection);

    struct SyncFlight {
        QPointer<HubConnection> connection;
        CompletionSignal done;
        bool again = false;
        std::optional<HubError> result;
    };

    Services m_services;
    RealtimeHubOptions m_options;
    HubRuntime m_runtime;
    QTimer m_latencyTimer;
    TypingTimers* m_typingTimers;
    HubEventTable m_events;
    std::shared_ptr<SyncFlight> m_sync;
    bool m_restartRunning = false;
    int m_stopsRunning = 0;
};

} // namespace zephrin
