/*
 * Turns a known user or a refresh token into a session record. Opening stores a new row holding
 * the token's digest; refreshing finds the row by that digest, checks the session and its user,
 * and swaps in a new digest. The plain refresh token exists just in the returned record. Access
 * tokens are signed last, after the row has been written.
 */
#include "auth/session_service.h"

#include "auth/jwt.h"
#include "auth/opaque_tokens.h"
#include "auth/session_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "users/user_repository.h"

#include <QUuid>

namespace {
constexpr int kMaxClientTextLength = 256;

// Yields a null string for a missing or empty header, so the repository stores NULL, or on
// rotation keeps the earlier value. Longer text is cut to 256 UTF-16 units.
QString clientText(const HttpRequest& request, QByteArrayView header) {
    const QString value = request.headerText(header);
    if (value.isEmpty())
        return {};
    return value.left(kMaxClientTextLength);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

ClientInfo ClientInfo::fromRequest(const HttpRequest& request) {
    return {clientText(request, "X-Device-Label"), clientText(request, "User-Agent"),
            request.remoteAddressText()};
}

SessionService::SessionService(SessionRepository& sessions, UserRepository& users, const JwtCodec& jwt,
                               const Clock& clock, TokenLifetimes lifetimes)
    : m_sessions(sessions)
    , m_users(users)
    , m_jwt(jwt)
    , m_clock(clock)
    , m_lifetimes(lifetimes) {}

// JWT times are in seconds, whereas session rows use milliseconds. With the default lifetime, a
// token issued at second 1000 expires at 1900.
QJsonObject SessionService::sessionRecord(const User& user, const QString& sessionId,
                                          const QString& refreshToken) const {
    const qint64 now = m_clock.nowSeconds();
    const AccessClaims claims{user.id, sessionId, now, now + m_lifetimes.accessSeconds, newId()};
    return {{"accessToken", QString::fromLatin1(m_jwt.sign(claims))},
            {"refreshToken", refreshToken},
            {"user", user.toRecordJson()}};
}

Outcome<QJsonObject> SessionService::open(const User& user, const ClientInfo& client) {
    const qint64 now = m_clock.nowMs();
    const QString refreshToken = newOpaqueToken();
    SessionRow row;
    row.id = newId();
    row.userId = user.id;
    row.refreshTokenHash = tokenDigest(refreshToken);
    row.deviceLabel = client.deviceLabel;
    row.userAgent = client.userAgent;
    row.ipAddress = client.ipAddress;
    row.createdAtMs = now;
    row.lastSeenAtMs = now;
    // The factor converts seconds to milliseconds. The default 30 days become 2592000000, beyond a
    // 32-bit int, hence the qint64 lifetimes.
    row.expiresAtMs = now + m_lifetimes.refreshSeconds * 1000;
    // The row must exist before tokens are handed out, or the refresh token would match nothing.
    if (!m_sessions.insert(row))
        return errors::internal();
    qCDebug(lcAuth).noquote() << "opened session" << row.id << "for" << user.username;
    return sessionRecord(user, row.id, refreshToken);
}

Outcome<QJsonObject> SessionService::refresh(const QString& refreshToken, const ClientInfo& client) {
    const qint64 now = m_clock.nowMs();
    const std::optional<SessionRow> session = m_sessions.findByRefreshTokenHash(tokenDigest(refreshToken));
    if (!session || !session->isLive(now))
        return errors::refreshTokenInvalid();
    // The user is loaded again on each refresh, so a ban set after sign-in takes effect here and
    // the new record carries current user data.
    const std::optional<User> user = m_users.findById(session->userId);
    if (!user)
        return ApiError{401, "auth.session_user_unavailable", "The session owner could not be loaded.", {}};
    if (user->platformBanned)
        return errors::platformBanned();

    const QString nextToken = newOpaqueToken();
    // If the session was revoked after the lookup, rotate matches no row and the new token is
    // discarded. The device label is not passed, so the one from open stays.
    if (!m_sessions.rotate(session->id, tokenDigest(nextToken), now + m_lifetimes.refreshSeconds * 1000,
                           client.userAgent, client.ipAddress, now))
        return errors::refreshTokenInvalid();
    return sessionRecord(*user, session->id, nextToken);
}
