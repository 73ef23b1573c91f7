#pragma once

#include "frame/toast_store.h"
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "net/auth_store.h"
#include "net/session_list.h"
#include "net/sign_in_form.h"

#include <QObject>

#include <QCoroTask>

#include <memory>

namespace zephrin {

class ApiClient;
class AuthApi;
class HttpTransport;
class I18n;
class LocalStorage;
class SessionHooks;
class TokenStore;
struct Endpoints;

// Everything that lives from one start of the views to the next: the stores and the services
// over them. A reload throws the whole object away; a sign-out empties its stores.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::AuthStore* auth READ auth CONSTANT)
    Q_PROPERTY(zephrin::ToastStore* toasts READ toasts CONSTANT)
    Q_PROPERTY(zephrin::ConnectionStore* connection READ connection CONSTANT)
    Q_PROPERTY(zephrin::RealtimeHub* hub READ hub CONSTANT)

public:
    struct Services {
        const Endpoints& endpoints;
        HttpTransport& http;
        TokenStore& tokens;
        SessionHooks& hooks;
        const I18n& i18n;
        LocalStorage& localStorage;
        RealtimeHubOptions hubOptions = {};
    };

    explicit Session(Services services, QObject* parent = nullptr);
    ~Session() override;

    AuthStore* auth() const { return m_auth; }
    ToastStore* toasts() const { return m_toasts; }
    ConnectionStore* connection() const { return m_connection; }
    // The real-time connection; the main page starts it with startSignalR.
    RealtimeHub* hub() const { return m_hub; }
    ApiClient* api() const { return m_api; }
    AuthApi& authApi() const { return *m_authApi; }

    // Page-scoped state for the views; each dies with `parent`.
    Q_INVOKABLE zephrin::SignInForm* newSignInForm(QObject* parent);
    Q_INVOKABLE zephrin::SessionList* newSessionList(QObject* parent);

    Q_INVOKABLE void logout() { signOut(); }
    // Sign-out with the tear-down, each step awaited before the next.
    QCoro::Task<> signOut();

private:
    Services m_services;
    AuthStore* m_auth;
    ToastStore* m_toasts;
    ConnectionStore* m_connection;
    RealtimeHub* m_hub;
    ApiClient* m_api;
    std::unique_ptr<AuthApi> m_authApi;
};

} // namespace zephrin
