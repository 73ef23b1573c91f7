#pragma once

#include <QString>
#include <optional>
#include <vector>

class Database;

// One row per sign-in. The refresh token is stored only as its digest and is replaced on
// every refresh; the session id stays, so a device keeps its entry in the session list.
struct SessionRow {
    QString id;
    QString userId;
    QString refreshTokenHash;
    QString deviceLabel; // null when unknown
    QString userAgent;
    QString ipAddress;
    qint64 createdAtMs = 0;
    qint64 lastSeenAtMs = 0;
    qint64 expiresAtMs = 0;
    bool revoked = false;

    bool isLive(qint64 nowMs) const { return !revoked && expiresAtMs > nowMs; }
};

class SessionRepository {
public:
    explicit SessionRepository(Database& database);

    bool insert(const SessionRow& session);
    std::optional<SessionRow> findById(const QString& id) const;
    std::optional<SessionRow> findByRefreshTokenHash(const QString& hash) const;
    std::vector<SessionRow> listLive(const QString& userId, qint64 nowMs) const;

    bool rotate(const QString& sessionId, const QString& newRefreshTokenHash, qint64 expiresAtMs,
                const QString& userAgent, const QString& ipAddress, qint64 nowMs);
    // Marks activity, at most once per interval, so that every request does not write.
    void touch(const QString& sessionId, qint64 nowMs);
    // True when a live session of that user was revoked.
    bool revoke(const QString& userId, const QString& sessionId, qint64 nowMs);
    int revokeAllExcept(const QString& userId, const QString& keepSessionId, qint64 nowMs);

private:
    std::optional<SessionRow> findOne(const QString& column, const QString& value) const;

    Database& m_database;
};
