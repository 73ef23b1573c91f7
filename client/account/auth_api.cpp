/*
 * Turns each account operation into one HTTP call and its JSON answer into a typed outcome, either
 * a value or the ApiError. The calls that sign someone in all pass through expectSession(), which
 * insists on a usable session record. Nothing is stored here: keeping the returned session is up
 * to the caller.
 */
#include "account/auth_api.h"

#include "net/api_path.h"

#include <QJsonObject>

namespace zephrin {

namespace {
// No token means no header at all, rather than an empty one.
QList<QPair<QByteArray, QByteArray>> refreshTokenHeader(const std::optional<QString>& refreshToken) {
    if (!refreshToken)
        return {};
    return {{QByteArrayLiteral("X-Refresh-Token"), refreshToken->toUtf8()}};
}

ApiError malformedAnswer(int status) {
    // A 2xx answer without a usable session is a service fault, shown as the generic failure.
    return ApiError{ApiError::Kind::Http, status, {}};
}
} // namespace

// Awaits a request its caller has already built, so login, registration and handoff share one
// check. A successful answer that does not parse as a session becomes an error with status 200, so
// callers never receive a half-filled record.
QCoro::Task<ApiOutcome<SessionRecord>> AuthApi::expectSession(QCoro::Task<ApiResult> call) {
    const ApiResult result = co_await call;
    if (!result.ok())
        co_return result.error();
    if (const auto record = SessionRecord::fromJson(result.value().toObject()))
        co_return *record;
    co_return malformedAnswer(200);
}

QCoro::Task<ApiOutcome<SessionRecord>> AuthApi::login(QString identifier, QString password) {
    return expectSession(m_api.post(QStringLiteral("/auth/login"),
                                    QJsonObject{{"identifier", identifier}, {"password", password}}));
}

QCoro::Task<ApiOutcome<SessionRecord>> AuthApi::registerAccount(RegistrationRequest request) {
    QJsonArray accepted;
    // as_const keeps the range loop from detaching, and so copying, a shared list.
    for (const auto& [slug, version] : std::as_const(request.acceptedLegalDocuments))
        accepted.append(QJsonObject{{"slug", slug}, {"version", version}});
    QJsonObject body{{"username", request.username},
                     {"email", request.email},
                     {"password", request.password},
                     {"acceptedLegalDocuments", accepted}};
    // Surrounding spaces are dropped: "  Ada " is sent as "Ada", and a name of spaces alone leaves
    // the key out.
    const QString displayName = request.displayName.trimmed();
    if (!displayName.isEmpty())
        body.insert(QStringLiteral("displayName"), displayName);
    return expectSession(m_api.post(QStringLiteral("/auth/register"), body));
}

QCoro::Task<ApiOutcome<SessionRecord>> AuthApi::exchangeHandoff(QString code) {
    return expectSession(m_api.post(QStringLiteral("/auth/handoff/exchange"), QJsonObject{{"code", code}}));
}

// The token is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the call suspends. An answer that is not an array comes back as an
// empty list, not an error.
QCoro::Task<ApiOutcome<QJsonArray>> AuthApi::sessions(std::optional<QString> refreshToken) {
    const ApiResult result =
        co_await m_api.send("GET", QStringLiteral("/auth/sessions"), {}, refreshTokenHeader(refreshToken));
    if (!result.ok())
        co_return result.error();
    co_return result.value().toArray();
}

// The value is true whenever there is one; a failure arrives as the error, never as false.
QCoro::Task<ApiOutcome<bool>> AuthApi::revokeSession(QString sessionId) {
    const ApiResult result = co_await m_api.del(QStringLiteral("/auth/sessions/") + pathSegment(sessionId));
    if (!result.ok())
        co_return result.error();
    co_return true;
}

QCoro::Task<ApiOutcome<bool>> AuthApi::revokeOtherSessions(std::optional<QString> refreshToken) {
    const ApiResult result = co_await m_api.send("POST", QStringLiteral("/auth/sessions/revoke-others"),
                                                 QJsonObject{}, refreshTokenHeader(refreshToken));
    if (!result.ok())
        co_return result.error();
    co_return true;
}

QCoro::Task<ApiOutcome<QJsonArray>> AuthApi::legalCatalog() {
    const ApiResult result = co_await m_api.get(QStringLiteral("/legal/catalog"));
    if (!result.ok())
        co_return result.error();
    // A missing or mistyped "documents" also reads as an empty list.
    co_return result.value().toObject().value(QStringLiteral("documents")).toArray();
}

} // namespace zephrin
