/*
 * Lets a signed-in user see their live sessions and end one of them or all the others. list and
 * revokeOthers both rely on currentSessionId, so the session marked as current is the one that is
 * kept. The caller's user id goes into each repository call that lists or revokes, which confines
 * it to their own sessions.
 */
#include "routes/session_routes.h"

#include "auth/authenticator.h"
#include "auth/opaque_tokens.h"
#include "auth/session_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/timestamps.h"
#include "http/router.h"

#include <QJsonArray>

SessionRoutes::SessionRoutes(const Authenticator& authenticator, SessionRepository& sessions,
                             const Clock& clock)
    : m_authenticator(authenticator)
    , m_sessions(sessions)
    , m_clock(clock) {}

void SessionRoutes::registerRoutes(Router& router) {
    using namespace std::placeholders;
    router.add("GET", "/api/auth/sessions",
               m_authenticator.protect(std::bind(&SessionRoutes::list, this, _1, _2)));
    router.add("DELETE", "/api/auth/sessions/{sessionId}",
               m_authenticator.protect(std::bind(&SessionRoutes::revoke, this, _1, _2)));
    router.add("POST", "/api/auth/sessions/revoke-others",
               m_authenticator.protect(std::bind(&SessionRoutes::revokeOthers, this, _1, _2)));
}

QString SessionRoutes::currentSessionId(const HttpRequest& request, const AuthContext& caller) const {
    const QString refreshToken = request.headerText("X-Refresh-Token");
    if (!refreshToken.isEmpty()) {
        // The lookup goes by the token's digest, so the header's text is never passed to the
        // repository.
        const std::optional<SessionRow> session =
            m_sessions.findByRefreshTokenHash(tokenDigest(refreshToken));
        // A token that is unknown, belongs to another user or whose session is no longer live is
        // ignored without an error, and the access token's session is used instead. Without the
        // user check a foreign token could choose the session.
        if (session && session->userId == caller.user.id && session->isLive(m_clock.nowMs()))
            return session->id;
    }
    return caller.session.id;
}

HttpResponse SessionRoutes::list(const HttpRequest& request, const AuthContext& caller) {
    // Found once before the loop, since it may need a repository lookup and is the same for every
    // entry.
    const QString currentId = currentSessionId(request, caller);
    QJsonArray entries;
    for (const SessionRow& session : m_sessions.listLive(caller.user.id, m_clock.nowMs())) {
        entries.append(QJsonObject{{"id", session.id},
                                   {"deviceLabel", nullableString(session.deviceLabel)},
                                   {"userAgent", nullableString(session.userAgent)},
                                   {"ipAddress", nullableString(session.ipAddress)},
                                   {"lastSeenAt", isoTimestamp(session.lastSeenAtMs)},
                                   {"createdAt", isoTimestamp(session.createdAtMs)},
                                   {"isCurrent", session.id == currentId}});
    }
    return HttpResponse::json(entries);
}

// The current session is not treated specially: a caller may revoke it by its id.
HttpResponse SessionRoutes::revoke(const HttpRequest& request, const AuthContext& caller) {
    // Another user's session answers exactly like a missing one, so ids cannot be probed.
    if (!m_sessions.revoke(caller.user.id, request.pathParam("sessionId"), m_clock.nowMs()))
        return HttpResponse::error(errors::notFound("auth.session_not_found", "The session does not exist."));
    qCInfo(lcAuth).noquote() << "revoked session" << request.pathParam("sessionId");
    return HttpResponse::noContent();
}

HttpResponse SessionRoutes::revokeOthers(const HttpRequest& request, const AuthContext& caller) {
    // The count goes to the log only. Having no other sessions is not an error, so repeating the
    // request gives the same answer.
    const int revoked =
        m_sessions.revokeAllExcept(caller.user.id, currentSessionId(request, caller), m_clock.nowMs());
    qCInfo(lcAuth).noquote() << "revoked" << revoked << "other sessions of" << caller.user.username;
    return HttpResponse::noContent();
}
