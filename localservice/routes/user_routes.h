/*
 * Declares the handler group for a user's edit of their own profile. updateMe takes an AuthContext
 * besides the request, so registerRoutes has to register it through something that supplies one.
 */
#pragma once

#include "http/http_types.h"

class Announcer;
class Authenticator;
class CommunityRepository;
class Router;
class UserRepository;
struct AuthContext;

// The signed-in user's own account.
class UserRoutes {
public:
    UserRoutes(const Authenticator& authenticator, UserRepository& users,
               const CommunityRepository& community, Announcer& announcer);

    void registerRoutes(Router& router);

private:
    HttpResponse updateMe(const HttpRequest& request, const AuthContext& caller);

    const Authenticator& m_authenticator;
    UserRepository& m_users;
    const CommunityRepository& m_community;
    Announcer& m_announcer;
};
