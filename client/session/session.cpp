#include "session/session.h"

#include "core/logging.h"
#include "net/api_client.h"
#include "net/auth_api.h"
#include "net/session_hooks.h"
#include "net/token_store.h"

#include <QPointer>

namespace zephrin {

Session::Session(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_auth(new AuthStore(services.tokens, this))
    , m_toasts(new ToastStore(std::chrono::milliseconds(4000), this))
    , m_connection(new ConnectionStore(this))
    , m_hub(new RealtimeHub({services.endpoints, services.http, services.tokens, services.localStorage, *m_connection},
                            services.hubOptions, this))
    , m_api(new ApiClient(services.endpoints, services.http, services.tokens, services.hooks, this))
    , m_authApi(std::make_unique<AuthApi>(*m_api))
{
    m_auth->initFromStorage();
}

Session::~Session() = default;

SignInForm* Session::newSignInForm(QObject* parent)
{
    return new SignInForm(*m_authApi, *m_auth, m_services.i18n, parent);
}

SessionList* Session::newSessionList(QObject* parent)
{
    auto* list = new SessionList(*m_authApi, m_services.tokens, m_services.i18n, parent);
    connect(list, &SessionList::toastRequested, m_toasts, &ToastStore::push);
    return list;
}

QCoro::Task<> Session::signOut()
{
    QPointer self(this);
    qCInfo(lcAuth) << "signing out";
    // The voice session is left here first, once voice exists.
    co_await m_services.hooks.stopRealtime();
    if (!self)
        co_return;
    m_services.tokens.clearSession();
    // Then the presence preference and the session's stores are reset, in their fixed order,
    // as each of them joins the session.
    m_auth->clear();
    m_connection->reset();
}

} // namespace zephrin
