/*
 * Stores handoff codes by hash and lets each be redeemed once, before it expires. Used rows stay
 * in the table, marked by used_at.
 */
#include "auth/handoff_code_repository.h"

#include "db/database.h"

#include <QSqlQuery>

HandoffCodeRepository::HandoffCodeRepository(Database& database)
    : m_database(database) {}

bool HandoffCodeRepository::insert(const QString& codeHash, const QString& userId, qint64 nowMs,
                                   qint64 expiresAtMs) {
    return m_database.run(
        QStringLiteral(
            "INSERT INTO handoff_codes (code_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
        {codeHash, userId, nowMs, expiresAtMs});
}

std::optional<QString> HandoffCodeRepository::consume(const QString& codeHash, qint64 nowMs) {
    std::optional<QString> userId;
    // Lookup and marking share one transaction. Unknown, used and expired codes all find no row; a
    // code expiring exactly at nowMs is already refused.
    const bool consumed = m_database.transaction([&] {
        QSqlQuery query = m_database.exec(QStringLiteral("SELECT user_id FROM handoff_codes WHERE code_hash "
                                                         "= ? AND used_at IS NULL AND expires_at > ?"),
                                          {codeHash, nowMs});
        if (!query.next())
            return false;
        userId = query.value(0).toString();
        return m_database.run(QStringLiteral("UPDATE handoff_codes SET used_at = ? WHERE code_hash = ?"),
                              {nowMs, codeHash});
    });
    // userId is set before the update, so a failed transaction must not return it.
    return consumed ? userId : std::nullopt;
}
