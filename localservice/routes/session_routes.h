#pragma once

#include "http/http_types.h"

class Authenticator;
class Clock;
class Router;
class SessionRepository;
struct AuthContext;

// The caller's active sessions: list, revoke one, revoke all but the current one.
class SessionRoutes {
public:
    SessionRoutes(const Authenticator& authenticator, SessionRepository& sessions, const Clock& clock);

    void registerRoutes(Router& router);

private:
    HttpResponse list(const HttpRequest& request, const AuthContext& caller);
    HttpResponse revoke(const HttpRequest& request, const AuthContext& caller);
    HttpResponse revokeOthers(const HttpRequest& request, const AuthContext& caller);

    // The caller's own session: the one whose refresh token came in X-Refresh-Token, else the
    // session of the access token.
    QString currentSessionId(const HttpRequest& request, const AuthContext& caller) const;

    const Authenticator& m_authenticator;
    SessionRepository& m_sessions;
    const Clock& m_clock;
};
