/*
 * Stores one row per accepted agreement version, all with the same user and time.
 */
#include "legal/legal_acceptance_repository.h"

#include "db/database.h"

LegalAcceptanceRepository::LegalAcceptanceRepository(Database& database)
    : m_database(database) {}

bool LegalAcceptanceRepository::record(const QString& userId,
                                       const std::vector<std::pair<QString, QString>>& accepted,
                                       qint64 nowMs) {
    for (const auto& [slug, version] : accepted) {
        // A row that hits a uniqueness conflict is skipped without failing, so the earlier
        // accepted_at stays. A failed statement ends the loop, leaving later pairs untried.
        if (!m_database.run(QStringLiteral("INSERT OR IGNORE INTO legal_acceptances (user_id, slug, version, "
                                           "accepted_at) VALUES (?, ?, ?, ?)"),
                            {userId, slug, version, nowMs}))
            return false;
    }
    return true;
}
