#pragma once

#include "auth/session_repository.h"
#include "core/outcome.h"
#include "http/router.h"
#include "users/user.h"

class Clock;
class JwtCodec;
class UserRepository;

// Who is calling: the user and the session of a valid access token.
struct AuthContext {
    User user;
    SessionRow session;
};

// Checks the bearer access token of a request: signature, algorithm, expiry, a live session
// that belongs to the token's user, and no platform ban.
class Authenticator {
public:
    using ProtectedHandler = std::function<HttpResponse(const HttpRequest&, const AuthContext&)>;

    Authenticator(const JwtCodec& jwt, SessionRepository& sessions, UserRepository& users,
                  const Clock& clock);

    Outcome<AuthContext> authenticate(const HttpRequest& request) const;
    // Wraps a handler so it only runs for authenticated callers.
    Router::Handler protect(ProtectedHandler handler) const;

private:
    const JwtCodec& m_jwt;
    SessionRepository& m_sessions;
    UserRepository& m_users;
    const Clock& m_clock;
};
