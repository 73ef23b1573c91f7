#include "db/migrations.h"

#include "core/logging.h"
#include "db/database.h"

#include <QSqlError>

const std::vector<Migration>& schemaMigrations() {
    static const std::vector<Migration> migrations = {
        {1,
         QStringLiteral("users, sessions, handoff codes, legal acceptances"),
         {
             QStringLiteral(R"(CREATE TABLE users (
                 id TEXT PRIMARY KEY,
                 username TEXT NOT NULL COLLATE NOCASE UNIQUE,
                 display_name TEXT NOT NULL,
                 email TEXT NOT NULL COLLATE NOCASE UNIQUE,
                 password_hash TEXT NOT NULL,
                 avatar_url TEXT,
                 banner_url TEXT,
                 about_me TEXT,
                 pronouns TEXT,
                 status TEXT NOT NULL DEFAULT 'offline' CHECK (status IN ('online', 'idle', 'dnd', 'offline')),
                 is_platform_admin INTEGER NOT NULL DEFAULT 0,
                 allow_dms_from_non_friends INTEGER NOT NULL DEFAULT 1,
                 platform_banned INTEGER NOT NULL DEFAULT 0,
                 created_at INTEGER NOT NULL))"),
             QStringLiteral(R"(CREATE TABLE sessions (
                 id TEXT PRIMARY KEY,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 refresh_token_hash TEXT NOT NULL UNIQUE,
                 device_label TEXT,
                 user_agent TEXT,
                 ip_address TEXT,
                 created_at INTEGER NOT NULL,
                 last_seen_at INTEGER NOT NULL,
                 expires_at INTEGER NOT NULL,
                 revoked INTEGER NOT NULL DEFAULT 0,
                 revoked_at INTEGER))"),
             QStringLiteral("CREATE INDEX sessions_by_user ON sessions(user_id)"),
             QStringLiteral(R"(CREATE TABLE handoff_codes (
                 code_hash TEXT PRIMARY KEY,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 created_at INTEGER NOT NULL,
                 expires_at INTEGER NOT NULL,
                 used_at INTEGER))"),
             QStringLiteral(R"(CREATE TABLE legal_acceptances (
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 slug TEXT NOT NULL,
                 version TEXT NOT NULL,
                 accepted_at INTEGER NOT NULL,
                 PRIMARY KEY (user_id, slug, version)))"),
             QStringLiteral(R"(CREATE TABLE service_meta (
                 key TEXT PRIMARY KEY,
                 value TEXT NOT NULL))"),
         }},
    };
    return migrations;
}

int latestSchemaVersion() {
    return schemaMigrations().back().version;
}

int currentSchemaVersion(const Database& database) {
    QSqlQuery query = database.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1"));
    if (query.isActive() && query.next())
        return query.value(0).toInt();
    return 0;
}

bool migrateDatabase(Database& database, QString* error) {
    if (!database.run(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        *error = QStringLiteral("cannot create the schema version table");
        return false;
    }
    QSqlQuery rows = database.exec(QStringLiteral("SELECT COUNT(*) FROM schema_version"));
    if (rows.next() && rows.value(0).toInt() == 0)
        database.run(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));

    const int current = currentSchemaVersion(database);
    if (current > latestSchemaVersion()) {
        *error = QStringLiteral("the database has schema version %1, newer than this program supports (%2); "
                                "use a newer zephrin-localservice or another data folder")
                     .arg(current)
                     .arg(latestSchemaVersion());
        return false;
    }

    for (const Migration& migration : schemaMigrations()) {
        if (migration.version <= current)
            continue;
        const bool applied = database.transaction([&] {
            for (const QString& statement : migration.statements) {
                if (!database.run(statement))
                    return false;
            }
            return database.run(QStringLiteral("UPDATE schema_version SET version = ?"), {migration.version});
        });
        if (!applied) {
            *error = QStringLiteral("schema migration %1 (%2) failed")
                         .arg(migration.version)
                         .arg(migration.description);
            return false;
        }
        qCInfo(lcDb).noquote() << "applied schema migration" << migration.version << "-"
                               << migration.description;
    }
    return true;
}
