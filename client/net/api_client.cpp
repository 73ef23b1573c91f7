/*
 * Sends JSON requests to the REST API and turns each outcome into a JSON value or an ApiError.
 * send() loops at most twice: it asks the token store for a token, sends the request, and on a
 * first 401 refreshes the session and goes round again. A session that cannot be refreshed is
 * signed out, and a platform-wide ban stops realtime, clears the session and reloads the views.
 * The client may be destroyed during any wait, so members are used again only after a check that
 * it still exists.
 */
#include "net/api_client.h"

#include "core/logging.h"
#include "net/endpoints.h"
#include "net/http_transport.h"
#include "net/session_hooks.h"
#include "net/token_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace zephrin {

namespace {
constexpr double restMinValiditySeconds = 45;

// An empty body, such as that of a 204, gives Null instead of an error, and so does text that does
// not parse.
QJsonValue parseBody(const QByteArray& body) {
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Null;
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// A 403 alone is usually just a missing permission, so the ban is recognised by its message, in
// Turkish or English. The match is case-sensitive.
bool isPlatformBan(const ApiError& error) {
    if (error.status != 403)
        return false;
    const auto message = error.body.value(QStringLiteral("message"));
    if (!message.isString())
        return false;
    const QString text = message.toString();
    return text.contains(QStringLiteral("platform genelinde")) ||
           text.contains(QStringLiteral("platform-wide"));
}
} // namespace

ApiClient::ApiClient(const Endpoints& endpoints, HttpTransport& http, TokenStore& tokens, SessionHooks& hooks,
                     QObject* parent)
    : QObject(parent)
    , m_endpoints(endpoints)
    , m_http(http)
    , m_tokens(tokens)
    , m_hooks(hooks) {}

// The parameters are taken by value because the coroutine needs them after it has suspended, when
// a caller's temporaries may be gone.
QCoro::Task<ApiResult> ApiClient::send(QByteArray method, QString path, QJsonValue body,
                                       QList<QPair<QByteArray, QByteArray>> headers) {
    QPointer self(this);
    // The token store and hooks outlive this client; a reload may not.
    TokenStore& tokens = m_tokens;
    SessionHooks& hooks = m_hooks;
    HttpRequest request;
    request.method = method;
    request.url = m_endpoints.api(path);
    request.headers = headers;
    request.setHeader("Content-Type", "application/json");
    // A Null body, the default for GET and DELETE, leaves the request body unset, while an empty
    // object is sent as "{}".
    if (body.isObject())
        request.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        request.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);

    bool retried = false;
    for (;;) {
        // Request step: a token with at least 45 s to live, or no Authorization at all.
        if (const auto token =
                co_await tokens.getValidAccessToken({.minValiditySeconds = restMinValiditySeconds}))
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        if (!self)
            co_return ApiError{ApiError::Kind::SessionEnded};

        const HttpResponse response = co_await m_http.send(request);
        if (!self)
            co_return ApiError{ApiError::Kind::SessionEnded};
        if (response.networkFailed)
            co_return ApiError{ApiError::Kind::Network};
        if (response.isSuccess())
            co_return parseBody(response.body);

        // toObject() turns an array or Null into an empty object, so code() and message() are then
        // empty strings.
        ApiError error{ApiError::Kind::Http, response.status, parseBody(response.body).toObject()};
        // `retried` bounds the loop: a second 401 falls through and is returned as an Http error.
        // The refresh endpoint is excluded so that its own 401 does not trigger another refresh.
        if (error.status == 401 && !retried &&
            !request.url.path().contains(QStringLiteral("/auth/refresh"))) {
            retried = true;
            const auto session = co_await tokens.refreshSession(true);
            if (!self)
                co_return ApiError{ApiError::Kind::SessionEnded};
            if (!session) {
                qCInfo(lcAuth) << "session could not be refreshed; signing out";
                co_await tokens.forceSignOut();
                co_return ApiError{ApiError::Kind::SessionEnded};
            }
            request.setHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
            continue;
        }
        if (isPlatformBan(error)) {
            qCInfo(lcAuth) << "account is banned platform-wide; ending the session";
            // From here on only the local references are used, since `this` may be gone after the
            // wait.
            co_await hooks.stopRealtime();
            tokens.clearSessionEndedBy(error);
            hooks.reloadViews();
        }
        co_return error;
    }
}

} // namespace zephrin
