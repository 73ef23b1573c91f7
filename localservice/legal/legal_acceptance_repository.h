#pragma once

#include <QString>
#include <utility>
#include <vector>

class Database;

// Which agreement versions a user accepted, and when.
class LegalAcceptanceRepository {
public:
    explicit LegalAcceptanceRepository(Database& database);

    // Pairs of (slug, version).
    bool record(const QString& userId, const std::vector<std::pair<QString, QString>>& accepted,
                qint64 nowMs);

private:
    Database& m_database;
};
