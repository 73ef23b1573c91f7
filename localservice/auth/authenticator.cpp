/*
 * Turns a request's bearer token into the user and session behind it, or into an error. The token
 * is verified first, then its session and user are looked up, so ending a session takes effect
 * before the token expires; protect puts this in front of a route handler.
 */
#include "auth/authenticator.h"

#include "auth/jwt.h"
#include "core/clock.h"
#include "core/logging.h"
#include "users/user_repository.h"

Authenticator::Authenticator(const JwtCodec& jwt, SessionRepository& sessions, UserRepository& users,
                             const Clock& clock)
    : m_jwt(jwt)
    , m_sessions(sessions)
    , m_users(users)
    , m_clock(clock) {}

Outcome<AuthContext> Authenticator::authenticate(const HttpRequest& request) const {
    const QByteArray authorization = request.header("Authorization").trimmed();
    constexpr QByteArrayView kScheme = "bearer ";
    if (!authorization.toLower().startsWith(kScheme))
        return errors::authenticationRequired();
    // Cut from the original header, since lowercasing would damage the token: "Bearer aBc" loses 7
    // characters and leaves "aBc".
    const QByteArray token = authorization.mid(kScheme.size()).trimmed();

    const JwtVerification verification = m_jwt.verify(token, m_clock.nowSeconds());
    if (!verification.isValid()) {
        qCDebug(lcAuth) << "refused access token:" << static_cast<int>(verification.status);
        return errors::authenticationRequired();
    }

    const qint64 now = m_clock.nowMs();
    std::optional<SessionRow> session = m_sessions.findById(verification.claims.sessionId);
    if (!session || session->userId != verification.claims.subject || !session->isLive(now))
        return errors::authenticationRequired();
    std::optional<User> user = m_users.findById(session->userId);
    if (!user)
        return errors::authenticationRequired();
    if (user->platformBanned)
        return errors::platformBanned();

    // Reached only after all checks, so refused requests do not touch the session.
    m_sessions.touch(session->id, now);
    return AuthContext{std::move(*user), std::move(*session)};
}

Router::Handler Authenticator::protect(ProtectedHandler handler) const {
    // The handler captures this, so the authenticator must outlive the router holding it.
    return [this, handler = std::move(handler)](const HttpRequest& request) {
        const Outcome<AuthContext> context = authenticate(request);
        if (!context)
            return HttpResponse::error(context.error());
        return handler(request, context.value());
    };
}
