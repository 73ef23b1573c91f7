#pragma once

#include "http/http_types.h"

class Authenticator;
class Router;
struct AuthContext;

// The caller's notifications. No notification is stored yet, so marking a channel read only
// checks the request.
class NotificationRoutes {
public:
    explicit NotificationRoutes(const Authenticator& authenticator);

    void registerRoutes(Router& router);

private:
    HttpResponse markRead(const HttpRequest& request, const AuthContext& caller);

    const Authenticator& m_authenticator;
};
