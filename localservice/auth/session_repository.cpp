/*
 * Stores sessions as rows of one table and changes their state with single SQL statements. Lookups
 * map a row to SessionRow through one shared column list. The updates that rotate or revoke put
 * their conditions in the WHERE clause and judge success by the affected row count, so check and
 * write cannot be separated by another change. Times are milliseconds passed in by the caller.
 */
#include "auth/session_repository.h"

#include "db/database.h"

#include <QSqlQuery>

namespace {
// The order is a contract: readSession reads by index and insert binds its ten values in the same
// sequence, so a new column must be added in all three places.
const QString kColumns =
    QStringLiteral("id, user_id, refresh_token_hash, device_label, user_agent, ip_address, "
                   "created_at, last_seen_at, expires_at, revoked");
constexpr qint64 kTouchIntervalMs = 30'000;

SessionRow readSession(const QSqlQuery& query) {
    SessionRow row;
    row.id = query.value(0).toString();
    row.userId = query.value(1).toString();
    row.refreshTokenHash = query.value(2).toString();
    row.deviceLabel = query.value(3).toString();
    row.userAgent = query.value(4).toString();
    row.ipAddress = query.value(5).toString();
    row.createdAtMs = query.value(6).toLongLong();
    row.lastSeenAtMs = query.value(7).toLongLong();
    row.expiresAtMs = query.value(8).toLongLong();
    row.revoked = query.value(9).toBool();
    return row;
}

// Turns a null string into a typed SQL NULL. An empty but non-null string stays an empty string,
// which matters to the COALESCE in rotate.
QVariant nullable(const QString& value) {
    return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
}
} // namespace

SessionRepository::SessionRepository(Database& database)
    : m_database(database) {}

bool SessionRepository::insert(const SessionRow& s) {
    return m_database.run(
        QStringLiteral("INSERT INTO sessions (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
        {s.id, s.userId, s.refreshTokenHash, nullable(s.deviceLabel), nullable(s.userAgent),
         nullable(s.ipAddress), s.createdAtMs, s.lastSeenAtMs, s.expiresAtMs, s.revoked});
}

// The column name is pasted into the SQL because names cannot be bound, so it must be a fixed
// literal as in the two callers. The value is bound.
std::optional<SessionRow> SessionRepository::findOne(const QString& column, const QString& value) const {
    QSqlQuery query = m_database.exec(
        QStringLiteral("SELECT %1 FROM sessions WHERE %2 = ?").arg(kColumns, column), {value});
    if (!query.next())
        return std::nullopt;
    return readSession(query);
}

std::optional<SessionRow> SessionRepository::findById(const QString& id) const {
    return findOne(QStringLiteral("id"), id);
}

std::optional<SessionRow> SessionRepository::findByRefreshTokenHash(const QString& hash) const {
    return findOne(QStringLiteral("refresh_token_hash"), hash);
}

// The filter mirrors SessionRow::isLive, including the strict comparison: a session expiring
// exactly at nowMs is left out. The most recently seen session comes first.
std::vector<SessionRow> SessionRepository::listLive(const QString& userId, qint64 nowMs) const {
    QSqlQuery query =
        m_database.exec(QStringLiteral("SELECT %1 FROM sessions WHERE user_id = ? AND revoked = 0 AND "
                                       "expires_at > ? ORDER BY last_seen_at DESC, created_at DESC")
                            .arg(kColumns),
                        {userId, nowMs});
    std::vector<SessionRow> rows;
    while (query.next())
        rows.push_back(readSession(query));
    return rows;
}

// Replaces the stored digest, so the former token no longer finds the row. A null user agent or
// address keeps the stored one through COALESCE. Expiry is not tested here;
// SessionService::refresh does that beforehand.
bool SessionRepository::rotate(const QString& sessionId, const QString& newRefreshTokenHash,
                               qint64 expiresAtMs, const QString& userAgent, const QString& ipAddress,
                               qint64 nowMs) {
    QSqlQuery query = m_database.exec(
        QStringLiteral("UPDATE sessions SET refresh_token_hash = ?, expires_at = ?, last_seen_at = ?, "
                       "user_agent = COALESCE(?, user_agent), ip_address = COALESCE(?, ip_address) "
                       "WHERE id = ? AND revoked = 0"),
        {newRefreshTokenHash, expiresAtMs, nowMs, nullable(userAgent), nullable(ipAddress), sessionId});
    // A failed statement is inactive, and zero affected rows means the session is unknown or
    // already revoked. Both return false.
    return query.isActive() && query.numRowsAffected() == 1;
}

// The interval is enforced by the WHERE clause, with no prior read. At nowMs 100000 the row is
// written only if it was last seen before 70000.
void SessionRepository::touch(const QString& sessionId, qint64 nowMs) {
    m_database.run(QStringLiteral("UPDATE sessions SET last_seen_at = ? WHERE id = ? AND last_seen_at < ?"),
                   {nowMs, sessionId, nowMs - kTouchIntervalMs});
}

// Requiring the user id as well as the session id stops one user from ending another's session. A
// second call returns false, since the row is already revoked.
bool SessionRepository::revoke(const QString& userId, const QString& sessionId, qint64 nowMs) {
    QSqlQuery query =
        m_database.exec(QStringLiteral("UPDATE sessions SET revoked = 1, revoked_at = ? "
                                       "WHERE id = ? AND user_id = ? AND revoked = 0 AND expires_at > ?"),
                        {nowMs, sessionId, userId, nowMs});
    return query.isActive() && query.numRowsAffected() == 1;
}

// Returns how many rows changed, or 0 if the statement failed. There is no expiry condition, so
// expired sessions not yet revoked are counted too.
int SessionRepository::revokeAllExcept(const QString& userId, const QString& keepSessionId, qint64 nowMs) {
    QSqlQuery query = m_database.exec(
        QStringLiteral(
            "UPDATE sessions SET revoked = 1, revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked = 0"),
        {nowMs, userId, keepSessionId});
    return query.isActive() ? query.numRowsAffected() : 0;
}
