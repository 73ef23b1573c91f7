/*
 * Serves the session's tokens from memory, passes changes on to the secret backend and local
 * storage, and renews them through the service. getValidAccessToken returns the stored token while
 * it is fresh enough and otherwise calls refreshSession, which joins the refresh in m_flight or
 * starts runRefresh. Callers wait on the flight's signal and read its shared result. Coroutines
 * that use members after a suspension first check through a QPointer that the store still exists.
 */
#include "net/token_store.h"

#include "core/completion_signal.h"
#include "core/logging.h"
#include "net/endpoints.h"
#include "net/http_transport.h"
#include "net/jwt.h"
#include "net/secret_backend.h"
#include "net/session_hooks.h"
#include "state/local_storage.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QPointer>

namespace zephrin {

// One refresh shared by its callers. The result must be set before done completes and stays empty
// when the refresh fails. Shared ownership lets waiting callers read it after m_flight was reset
// or the store destroyed.
struct TokenStore::Flight {
    CompletionSignal done;
    std::optional<SessionRecord> result;
};

namespace {
std::optional<QString> nonBlank(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
} // namespace

TokenStore::TokenStore(const Endpoints& endpoints, HttpTransport& http, LocalStorage& localStorage,
                       SessionStorage& sessionStorage, SecretBackend& secrets, SessionHooks& hooks,
                       QObject* parent)
    : QObject(parent)
    , m_endpoints(endpoints)
    , m_http(http)
    , m_localStorage(localStorage)
    , m_sessionStorage(sessionStorage)
    , m_secrets(secrets)
    , m_hooks(hooks)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); }) {}

TokenStore::~TokenStore() = default;

QCoro::Task<> TokenStore::restore() {
    QPointer self(this);
    QStringList keys{storage_keys::accessToken, storage_keys::refreshToken};
    const auto values = co_await m_secrets.load(std::move(keys));
    if (!self)
        co_return;
    // A blank stored value counts as no token.
    m_accessToken = nonBlank(values.value(storage_keys::accessToken));
    m_refreshToken = nonBlank(values.value(storage_keys::refreshToken));
    qCInfo(lcAuth) << "tokens kept in" << m_secrets.describe();
}

std::optional<QString> TokenStore::readAccessToken() const {
    return nonBlank(m_accessToken);
}

std::optional<QString> TokenStore::readRefreshToken() const {
    return nonBlank(m_refreshToken);
}

std::optional<QJsonObject> TokenStore::readUser() const {
    const auto stored = nonBlank(m_localStorage.getItem(storage_keys::user));
    if (!stored)
        return std::nullopt;
    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void TokenStore::storeSession(const SessionRecord& record) {
    // Memory is updated first and the signal comes last, so a slot on sessionStored already reads
    // the new tokens and user, whatever the backend does with its writes.
    m_accessToken = record.accessToken;
    m_refreshToken = record.refreshToken;
    m_secrets.write(storage_keys::accessToken, record.accessToken);
    m_secrets.write(storage_keys::refreshToken, record.refreshToken);
    rewriteUser(record.user);
    emit sessionStored(record.user);
}

void TokenStore::rewriteUser(const QJsonObject& user) {
    m_localStorage.setItem(storage_keys::user,
                           QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
}

void TokenStore::clearSession() {
    m_accessToken.reset();
    m_refreshToken.reset();
    m_secrets.remove(storage_keys::accessToken);
    m_secrets.remove(storage_keys::refreshToken);
    m_localStorage.removeItem(storage_keys::user);
    m_sessionStorage.removeItem(storage_keys::voiceResume);
    // A refresh still on its way is for the ended session; later callers start their own.
    m_flight.reset();
    m_pendingRealtimeRestart = false;
    emit sessionCleared();
}

void TokenStore::clearSessionEndedBy(const ApiError& reason) {
    clearSession();
    m_endReason = reason;
}

QCoro::Task<std::optional<SessionRecord>> TokenStore::refreshSession(bool restartRealtime) {
    // Without a refresh token no request is sent.
    const auto refreshToken = readRefreshToken();
    if (!refreshToken)
        co_return std::nullopt;
    // Every caller of the one refresh may ask for the hub restart; it is only ever set here.
    if (restartRealtime)
        m_pendingRealtimeRestart = true;

    // The local pointer keeps the flight alive during the wait, since clearSession or runRefresh
    // may reset m_flight meanwhile.
    QSharedPointer<Flight> flight = m_flight;
    if (!flight) {
        flight = QSharedPointer<Flight>::create();
        // The flight is published before the coroutine starts, because runRefresh runs at once up
        // to its first suspension and resets m_flight when it ends. Assigned afterwards, a flight
        // that had already finished could stay in place. The returned task is dropped; the outcome
        // travels in the flight.
        m_flight = flight;
        runRefresh(*refreshToken, flight);
    }
    // The signal fires once, so waiting on a flight that is already done would never resume.
    if (!flight->done.isDone())
        co_await qCoro(&flight->done, &CompletionSignal::completed);
    // Copy explicitly: QCoro moves from a non-const lvalue handed to co_return, and every caller
    // of this flight reads the same result.
    co_return std::optional<SessionRecord>(flight->result);
}

// Both parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<SessionRecord>> TokenStore::runRefresh(QString refreshToken,
                                                                 QSharedPointer<Flight> flight) {
    QPointer self(this);
    // A plain request: no Authorization header and none of the API client's steps, so a failing
    // refresh can never start another one.
    HttpRequest request;
    request.method = "POST";
    request.url = m_endpoints.api(QStringLiteral("/auth/refresh"));
    request.setHeader("Content-Type", "application/json");
    request.body =
        QJsonDocument(QJsonObject{{QStringLiteral("token"), refreshToken}}).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_http.send(std::move(request));
    // The flight is completed even when the store is gone, otherwise its callers would wait
    // forever. They find an empty result.
    if (!self) {
        flight->done.complete();
        co_return std::nullopt;
    }

    // A network failure, a status outside 2xx and a body without both tokens all leave this empty.
    // The stored session is not cleared here; a failed refresh keeps the old tokens.
    std::optional<SessionRecord> record;
    if (response.isSuccess())
        record = SessionRecord::fromJson(QJsonDocument::fromJson(response.body).object());
    else
        qCInfo(lcAuth) << "session refresh failed, status" << response.status;

    // A sign-out or another sign-in while the answer was on its way wins: the answer belongs to
    // a session that is no longer the stored one.
    if (record && readRefreshToken() != refreshToken) {
        qCInfo(lcAuth) << "dropping a refresh answer for a session that has ended";
        record.reset();
    }
    const bool restart = std::exchange(m_pendingRealtimeRestart, false);
    // Stored before the flight completes, so resumed callers find the new tokens in the store.
    if (record)
        storeSession(*record);
    flight->result = record;
    // After a sign-out m_flight may hold a newer refresh, which must not be dropped. Resetting
    // before complete makes a resumed caller that asks again start a new refresh instead of
    // joining this finished one.
    if (m_flight == flight)
        m_flight.reset();
    flight->done.complete();

    // The restart comes after completion so that callers waiting for a token are not held up by
    // it.
    if (record && restart)
        co_await m_hooks.restartRealtime();
    co_return record;
}

QCoro::Task<std::optional<QString>> TokenStore::getValidAccessToken(TokenOptions options) {
    const auto token = readAccessToken();
    if (!token)
        co_return std::nullopt;
    // With the default of 60 seconds, a token with 45 left is refreshed and one with 90 left is
    // returned as it is.
    if (!options.forceRefresh && !isTokenExpiring(*token, options.minValiditySeconds, now()))
        co_return token;
    const auto record = co_await refreshSession(options.restartRealtime);
    // A failed refresh yields nothing even if the old token has some seconds left, since it misses
    // the validity asked for.
    if (!record)
        co_return std::nullopt;
    co_return record->accessToken;
}

QCoro::Task<> TokenStore::forceSignOut() {
    QPointer self(this);
    // The hub stops while the session still exists, and the views reload only after clearing, so
    // they start from storage without the old session.
    co_await m_hooks.stopRealtime();
    if (!self)
        co_return;
    clearSession();
    m_hooks.reloadViews();
}

} // namespace zephrin
