#pragma once

#include "net/auth_store.h"

#include <QObject>

namespace zephrin {

class ApiClient;
class HttpTransport;
class SessionHooks;
class TokenStore;
struct Endpoints;

// Everything that lives from one start of the views to the next: the stores and the services
// over them. A reload or a sign-out throws the whole object away.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::AuthStore* auth READ auth CONSTANT)

public:
    Session(const Endpoints& endpoints, HttpTransport& http, TokenStore& tokens, SessionHooks& hooks,
            QObject* parent = nullptr);
    ~Session() override;

    AuthStore* auth() const { return m_auth; }
    ApiClient* api() const { return m_api; }

private:
    AuthStore* m_auth;
    ApiClient* m_api;
};

} // namespace zephrin
