#pragma once

#include "account/auth_api.h"
#include "account/auth_store.h"
#include "account/session_list.h"
#include "account/sign_in_form.h"

#include <QObject>

namespace zephrin {

class ApiClient;
class HubEventTable;
class I18n;
class TokenStore;

// The signed-in account: who is signed in, the sign-in and session pages' services, and what
// the hub says about the account itself.
class Account : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::AuthStore* auth READ auth CONSTANT)

public:
    struct Dependencies {
        ApiClient& api;
        TokenStore& tokens;
        const I18n& i18n;
        HubEventTable& events;
    };

    explicit Account(Dependencies deps, QObject* parent = nullptr);

    AuthStore* auth() const { return m_auth; }
    AuthApi& api() { return m_api; }

    // Page-scoped state for the views; each dies with `parent`.
    Q_INVOKABLE zephrin::SignInForm* newSignInForm(QObject* parent);
    Q_INVOKABLE zephrin::SessionList* newSessionList(QObject* parent);

signals:
    // The platform revoked the account's access: the session must sign out.
    void signOutRequested();
    void toastRequested(const QString& kind, const QString& message);

private:
    void registerEventHandlers(HubEventTable& events);

    TokenStore& m_tokens;
    const I18n& m_i18n;
    AuthApi m_api;
    AuthStore* m_auth;
};

} // namespace zephrin
