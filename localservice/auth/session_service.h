#pragma once

#include "core/outcome.h"
#include "http/http_types.h"
#include "users/user.h"

#include <QJsonObject>

class Clock;
class JwtCodec;
class SessionRepository;
class UserRepository;

struct TokenLifetimes {
    qint64 accessSeconds = 900;
    qint64 refreshSeconds = 30LL * 24 * 60 * 60;
};

// What the service records about the device behind a session.
struct ClientInfo {
    QString deviceLabel; // from X-Device-Label
    QString userAgent;
    QString ipAddress;

    static ClientInfo fromRequest(const HttpRequest& request);
};

// Opens sessions and rotates their refresh tokens. Every success is a session record:
// {accessToken, refreshToken, user}.
class SessionService {
public:
    SessionService(SessionRepository& sessions, UserRepository& users, const JwtCodec& jwt,
                   const Clock& clock, TokenLifetimes lifetimes);

    // A new session for a user who has just proven who they are.
    Outcome<QJsonObject> open(const User& user, const ClientInfo& client);
    // Exchanges a refresh token for a new pair; the presented token stops working.
    Outcome<QJsonObject> refresh(const QString& refreshToken, const ClientInfo& client);

private:
    QJsonObject sessionRecord(const User& user, const QString& sessionId, const QString& refreshToken) const;

    SessionRepository& m_sessions;
    UserRepository& m_users;
    const JwtCodec& m_jwt;
    const Clock& m_clock;
    TokenLifetimes m_lifetimes;
};
