#pragma once

#include "core/outcome.h"
#include "http/http_types.h"
#include "users/user.h"

class ChatHub;
class GrantedGroupAccess;
class HubEndpoint;
class Router;
class UserRepository;

// /api/_test/hub/...: levers on the hub for end-to-end tests. Registered only with
// --test-controls. Refusing negotiations needs none: /api/_test/fail-next on
// /hubs/chat/negotiate does it.
class HubTestControlRoutes {
public:
    HubTestControlRoutes(ChatHub& hub, HubEndpoint& endpoint, GrantedGroupAccess& access,
                         UserRepository& users);

    void registerRoutes(Router& router);

private:
    HttpResponse drop(const HttpRequest& request);
    HttpResponse setFaults(const HttpRequest& request);
    HttpResponse groupLog(const HttpRequest& request);
    HttpResponse grant(const HttpRequest& request);
    HttpResponse connections(const HttpRequest& request);
    HttpResponse invoke(const HttpRequest& request);
    Outcome<User> userNamed(const QString& username) const;

    ChatHub& m_hub;
    HubEndpoint& m_endpoint;
    GrantedGroupAccess& m_access;
    UserRepository& m_users;
};
