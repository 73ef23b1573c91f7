#pragma once

#include <QString>
#include <optional>

class Database;

// One-time codes that let the desktop app take over a session started elsewhere.
class HandoffCodeRepository {
public:
    explicit HandoffCodeRepository(Database& database);

    bool insert(const QString& codeHash, const QString& userId, qint64 nowMs, qint64 expiresAtMs);
    // Marks the code used and returns its user, or nothing when it is unknown, used or expired.
    std::optional<QString> consume(const QString& codeHash, qint64 nowMs);

private:
    Database& m_database;
};
