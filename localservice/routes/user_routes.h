#pragma once

#include "http/http_types.h"

class Announcer;
class Authenticator;
class Router;
class UserRepository;
struct AuthContext;

// The signed-in user's own account.
class UserRoutes {
public:
    UserRoutes(const Authenticator& authenticator, UserRepository& users, Announcer& announcer);

    void registerRoutes(Router& router);

private:
    HttpResponse updateMe(const HttpRequest& request, const AuthContext& caller);

    const Authenticator& m_authenticator;
    UserRepository& m_users;
    Announcer& m_announcer;
};
