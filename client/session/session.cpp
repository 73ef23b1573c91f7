#include "session/session.h"

#include "net/api_client.h"
#include "net/auth_store.h"

namespace zephrin {

Session::Session(const Endpoints& endpoints, HttpTransport& http, TokenStore& tokens, SessionHooks& hooks,
                 QObject* parent)
    : QObject(parent)
    , m_auth(new AuthStore(tokens, this))
    , m_api(new ApiClient(endpoints, http, tokens, hooks, this))
{
    m_auth->initFromStorage();
}

Session::~Session() = default;

} // namespace zephrin
