#pragma once

#include "net/api_error.h"
#include "net/session_record.h"
#include "state/storage_keys.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <functional>
#include <optional>

namespace zephrin {

class HttpTransport;
class LocalStorage;
class SecretBackend;
class SessionHooks;
class SessionStorage;
struct Endpoints;

struct TokenOptions {
    bool forceRefresh = false;
    double minValiditySeconds = 60;
    bool restartRealtime = false;
};

// The session's tokens: kept in the secret backend (the tokens) and local storage (the user
// record), served from memory, refreshed single-flight.
class TokenStore : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    TokenStore(const Endpoints& endpoints, HttpTransport& http, LocalStorage& localStorage,
               SessionStorage& sessionStorage, SecretBackend& secrets, SessionHooks& hooks,
               QObject* parent = nullptr);
    ~TokenStore() override;

    // Reads the tokens from the secret backend once; call before anything asks for a token.
    QCoro::Task<> restore();

    std::optional<QString> readAccessToken() const;
    std::optional<QString> readRefreshToken() const;
    // The stored user record, or nothing when absent or not a JSON object.
    std::optional<QJsonObject> readUser() const;

    void storeSession(const SessionRecord& record);
    // Rewrites only the stored user record (profile changes).
    void rewriteUser(const QJsonObject& user);
    void clearSession();
    // The service took the session away (a platform ban): cleared like any sign-out, and the
    // reason kept for the sign-in page that the reload shows next.
    void clearSessionEndedBy(const ApiError& reason);
    // The reason the last session was taken away, once; nothing after a plain sign-out.
    std::optional<ApiError> takeSessionEndReason() { return std::exchange(m_endReason, std::nullopt); }

    QCoro::Task<std::optional<SessionRecord>> refreshSession(bool restartRealtime = false);
    QCoro::Task<std::optional<QString>> getValidAccessToken(TokenOptions options = {});

    // Stops the hub, clears the session and reloads the views.
    QCoro::Task<> forceSignOut();

    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }
    bool refreshInFlight() const { return !m_flight.isNull(); }

signals:
    // A session was stored: sign-in, registration, handoff or refresh.
    void sessionStored(const QJsonObject& user);
    void sessionCleared();

private:
    struct Flight;
    QCoro::Task<std::optional<SessionRecord>> runRefresh(QString refreshToken, QSharedPointer<Flight> flight);

    const Endpoints& m_endpoints;
    HttpTransport& m_http;
    LocalStorage& m_localStorage;
    SessionStorage& m_sessionStorage;
    SecretBackend& m_secrets;
    SessionHooks& m_hooks;
    Clock m_clock;

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QSharedPointer<Flight> m_flight;
    bool m_pendingRealtimeRestart = false;
    std::optional<ApiError> m_endReason;
};

} // namespace zephrin
