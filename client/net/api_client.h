#pragma once

#include "core/result.h"
#include "net/api_error.h"

#include <QJsonValue>
#include <QObject>

#include <QCoroTask>

namespace zephrin {

class HttpTransport;
class SessionHooks;
class TokenStore;
struct Endpoints;

using ApiResult = Result<QJsonValue, ApiError>;
template <typename T> using ApiOutcome = Result<T, ApiError>;

// The REST client: JSON in and out under the API base, a fresh bearer token on every request,
// one refresh-and-retry on 401, and the platform-wide ban path.
class ApiClient : public QObject {
    Q_OBJECT

public:
    ApiClient(const Endpoints& endpoints, HttpTransport& http, TokenStore& tokens, SessionHooks& hooks,
              QObject* parent = nullptr);

    QCoro::Task<ApiResult> get(QString path) { return send("GET", std::move(path)); }
    QCoro::Task<ApiResult> del(QString path) { return send("DELETE", std::move(path)); }
    QCoro::Task<ApiResult> post(QString path, QJsonValue body = QJsonObject{})
    {
        return send("POST", std::move(path), std::move(body));
    }
    QCoro::Task<ApiResult> put(QString path, QJsonValue body = QJsonObject{})
    {
        return send("PUT", std::move(path), std::move(body));
    }
    QCoro::Task<ApiResult> patch(QString path, QJsonValue body = QJsonObject{})
    {
        return send("PATCH", std::move(path), std::move(body));
    }

    // `path` is relative to the API base ("/servers/1?limit=5"); extra headers go out as given.
    QCoro::Task<ApiResult> send(QByteArray method, QString path, QJsonValue body = {},
                                QList<QPair<QByteArray, QByteArray>> headers = {});

private:
    const Endpoints& m_endpoints;
    HttpTransport& m_http;
    TokenStore& m_tokens;
    SessionHooks& m_hooks;
};

} // namespace zephrin
