/*
 * Builds and upgrades the SQLite schema from an ordered list of numbered migrations.
 * migrateDatabase makes sure schema_version holds a row, reads the stored number, refuses one
 * above the last in the list, then runs each migration with a higher number and raises the stored
 * version in the same transaction. A new database starts at 0 and passes through the whole list,
 * so an old step still runs even where a later one replaces its table. The database must be open,
 * and no query on it may still be active, since a DROP TABLE would then fail.
 */
#include "db/migrations.h"

#include "core/logging.h"
#include "db/database.h"

#include <QSqlError>

const std::vector<Migration>& schemaMigrations() {
    // Version 3 discards the old read_states rows instead of converting them. Version 7 does carry
    // its rows over: the old key allowed several channels per user, the new one allows one row, so
    // they are copied oldest first and each REPLACE removes the user's earlier row. Someone who
    // joined A at 100 and B at 200 ends up in B only. The copy leaves conversation_id out, so it
    // is NULL, as the CHECK demands when channel_id is set. The rename has to come first, to free
    // the table's name for the new definition.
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
        {2,
         QStringLiteral("servers, roles, members, categories, channels, permission rules, commands, "
                        "read states, voice rosters"),
         {
             QStringLiteral(R"(CREATE TABLE servers (
                 id TEXT PRIMARY KEY,
                 name TEXT NOT NULL,
                 owner_id TEXT NOT NULL REFERENCES users(id),
                 icon_url TEXT,
                 background_url TEXT,
                 vanity_code TEXT COLLATE NOCASE UNIQUE,
                 created_at INTEGER NOT NULL))"),
             // Permission lists are JSON arrays of names, as they travel.
             QStringLiteral(R"(CREATE TABLE roles (
                 id TEXT PRIMARY KEY,
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 name TEXT NOT NULL,
                 color_hex TEXT,
                 position INTEGER NOT NULL,
                 permissions TEXT NOT NULL DEFAULT '[]',
                 display_separately INTEGER NOT NULL DEFAULT 0,
                 mentionable INTEGER NOT NULL DEFAULT 0,
                 is_default INTEGER NOT NULL DEFAULT 0))"),
             QStringLiteral("CREATE INDEX roles_by_server ON roles(server_id)"),
             QStringLiteral(R"(CREATE TABLE server_members (
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 nickname TEXT,
                 is_muted INTEGER NOT NULL DEFAULT 0,
                 is_text_muted INTEGER NOT NULL DEFAULT 0,
                 timed_out_until INTEGER,
                 mentions_enabled INTEGER NOT NULL DEFAULT 1,
                 joined_at INTEGER NOT NULL,
                 PRIMARY KEY (server_id, user_id)))"),
             QStringLiteral("CREATE INDEX memberships_by_user ON server_members(user_id)"),
             QStringLiteral(R"(CREATE TABLE member_roles (
                 server_id TEXT NOT NULL,
                 user_id TEXT NOT NULL,
                 role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
                 PRIMARY KEY (server_id, user_id, role_id),
                 FOREIGN KEY (server_id, user_id) REFERENCES server_members(server_id, user_id)
                     ON DELETE CASCADE))"),
             QStringLiteral(R"(CREATE TABLE categories (
                 id TEXT PRIMARY KEY,
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 name TEXT NOT NULL,
                 position INTEGER NOT NULL))"),
             QStringLiteral(R"(CREATE TABLE channels (
                 id TEXT PRIMARY KEY,
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
                 name TEXT NOT NULL,
                 type TEXT NOT NULL CHECK (type IN ('text', 'voice')),
                 topic TEXT,
                 position INTEGER NOT NULL,
                 slowmode_seconds INTEGER NOT NULL DEFAULT 0))"),
             QStringLiteral("CREATE INDEX channels_by_server ON channels(server_id)"),
             // A rule on one channel or one category.
             QStringLiteral(R"(CREATE TABLE permission_overrides (
                 id TEXT PRIMARY KEY,
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 scope_type TEXT NOT NULL CHECK (scope_type IN ('channel', 'category')),
                 scope_id TEXT NOT NULL,
                 target_type TEXT NOT NULL CHECK (target_type IN ('Everyone', 'Role', 'Member')),
                 target_role_id TEXT,
                 target_user_id TEXT,
                 allow_permissions TEXT NOT NULL DEFAULT '[]',
                 deny_permissions TEXT NOT NULL DEFAULT '[]'))"),
             QStringLiteral("CREATE INDEX overrides_by_server ON permission_overrides(server_id)"),
             QStringLiteral(R"(CREATE TABLE commands (
                 id TEXT PRIMARY KEY,
                 server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
                 name TEXT NOT NULL,
                 description TEXT NOT NULL,
                 bot_display_name TEXT NOT NULL,
                 bot_avatar_url TEXT,
                 options TEXT NOT NULL DEFAULT '[]'))"),
             QStringLiteral(R"(CREATE TABLE read_states (
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 unread_count INTEGER NOT NULL DEFAULT 0,
                 first_unread_at INTEGER,
                 first_unread_message_id TEXT,
                 last_read_at INTEGER,
                 last_read_message_id TEXT,
                 PRIMARY KEY (user_id, channel_id)))"),
             QStringLiteral(R"(CREATE TABLE voice_participants (
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 joined_at INTEGER NOT NULL,
                 PRIMARY KEY (channel_id, user_id)))"),
         }},
        {3,
         QStringLiteral("channel messages and reactions; read states become read positions"),
         {
             // seq gives the order: timestamps repeat, and AUTOINCREMENT never reuses a number.
             // Deleted messages keep their row (flagged, emptied) so replies can still name
             // their author and paging cursors stay valid.
             QStringLiteral(R"(CREATE TABLE messages (
                 seq INTEGER PRIMARY KEY AUTOINCREMENT,
                 id TEXT NOT NULL UNIQUE,
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 author_id TEXT NOT NULL REFERENCES users(id),
                 content TEXT NOT NULL,
                 created_at INTEGER NOT NULL,
                 edited_at INTEGER,
                 is_deleted INTEGER NOT NULL DEFAULT 0,
                 pinned_at INTEGER,
                 reply_to_message_id TEXT,
                 forwarded_from_channel_name TEXT,
                 forwarded_from_author_name TEXT))"),
             QStringLiteral("CREATE INDEX messages_by_channel ON messages(channel_id, seq)"),
             QStringLiteral("CREATE INDEX messages_by_reply ON messages(reply_to_message_id) "
                            "WHERE reply_to_message_id IS NOT NULL"),
             // id orders the emojis of a message by their first reaction.
             QStringLiteral(R"(CREATE TABLE message_reactions (
                 id INTEGER PRIMARY KEY AUTOINCREMENT,
                 message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 emoji TEXT NOT NULL,
                 created_at INTEGER NOT NULL,
                 UNIQUE (message_id, user_id, emoji)))"),
             // Unread counts are now worked out from the messages; only the read position is kept.
             QStringLiteral("DROP TABLE read_states"),
             QStringLiteral(R"(CREATE TABLE read_states (
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 last_read_message_id TEXT NOT NULL,
                 last_read_at INTEGER NOT NULL,
                 PRIMARY KEY (user_id, channel_id)))"),
         }},
        {4,
         QStringLiteral("upload sessions and message attachments"),
         {
             // One row per issued upload form; uploaded_at is set when the file arrives, once.
             QStringLiteral(R"(CREATE TABLE upload_sessions (
                 object_key TEXT PRIMARY KEY,
                 uploader_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 file_name TEXT NOT NULL,
                 content_type TEXT NOT NULL,
                 declared_bytes INTEGER NOT NULL,
                 created_at INTEGER NOT NULL,
                 expires_at INTEGER NOT NULL,
                 uploaded_at INTEGER,
                 stored_bytes INTEGER))"),
             // A stored file belongs to one message at most; type and size come from its upload.
             QStringLiteral(R"(CREATE TABLE message_attachments (
                 id TEXT PRIMARY KEY,
                 message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
                 object_key TEXT NOT NULL UNIQUE REFERENCES upload_sessions(object_key),
                 position INTEGER NOT NULL,
                 file_name TEXT NOT NULL))"),
             QStringLiteral(
                 "CREATE INDEX attachments_by_message ON message_attachments(message_id, position)"),
         }},
        {5,
         QStringLiteral("link previews and edit revisions of messages"),
         {
             // The preview as the client sent it (JSON), unless the sender dismissed it.
             QStringLiteral("ALTER TABLE messages ADD COLUMN link_preview TEXT"),
             QStringLiteral(
                 "ALTER TABLE messages ADD COLUMN suppress_link_preview INTEGER NOT NULL DEFAULT 0"),
             // The content a message had before each edit.
             QStringLiteral(R"(CREATE TABLE message_revisions (
                 id TEXT PRIMARY KEY,
                 message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
                 content TEXT NOT NULL,
                 edited_at INTEGER NOT NULL))"),
             QStringLiteral("CREATE INDEX revisions_by_message ON message_revisions(message_id, edited_at)"),
         }},
        {6,
         QStringLiteral("notifications and per-channel notification settings"),
         {
             // Names of servers, channels and actors are joined in when read, so renames show.
             // seq orders notifications of the same millisecond.
             QStringLiteral(R"(CREATE TABLE notifications (
                 seq INTEGER PRIMARY KEY AUTOINCREMENT,
                 id TEXT NOT NULL UNIQUE,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 type TEXT NOT NULL,
                 actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
                 server_id TEXT REFERENCES servers(id) ON DELETE CASCADE,
                 channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
                 message_id TEXT REFERENCES messages(id) ON DELETE CASCADE,
                 friendship_id TEXT,
                 conversation_id TEXT,
                 conversation_message_id TEXT,
                 title TEXT,
                 body TEXT,
                 created_at INTEGER NOT NULL,
                 read_at INTEGER))"),
             QStringLiteral("CREATE INDEX notifications_by_user ON notifications(user_id, created_at)"),
             // One notification per person, message and actor: a second reaction by the same
             // person, or the same one taken back and given again, tells nothing new.
             QStringLiteral("CREATE UNIQUE INDEX notifications_once_per_message ON "
                            "notifications(user_id, message_id, actor_id) WHERE message_id IS NOT NULL"),
             // A row only where the user changed something; no row means Default and not muted.
             QStringLiteral(R"(CREATE TABLE channel_notification_settings (
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
                 level TEXT NOT NULL DEFAULT 'Default'
                     CHECK (level IN ('Default', 'AllMessages', 'MentionsOnly', 'Nothing')),
                 muted_until INTEGER,
                 PRIMARY KEY (user_id, channel_id)))"),
         }},
        {7,
         QStringLiteral("conversations and their members; one voice room per user, in a channel or a "
                        "conversation"),
         {
             // A group has an owner and may have a name; a direct conversation has neither.
             QStringLiteral(R"(CREATE TABLE conversations (
                 id TEXT PRIMARY KEY,
                 type TEXT NOT NULL CHECK (type IN ('direct', 'group')),
                 name TEXT,
                 owner_id TEXT REFERENCES users(id) ON DELETE SET NULL,
                 created_at INTEGER NOT NULL,
                 updated_at INTEGER NOT NULL))"),
             QStringLiteral(R"(CREATE TABLE conversation_members (
                 conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
                 user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                 joined_at INTEGER NOT NULL,
                 PRIMARY KEY (conversation_id, user_id)))"),
             QStringLiteral("CREATE INDEX conversation_members_by_user ON conversation_members(user_id)"),
             // One row per user: being in two rooms at once cannot even be written down. Of a user
             // who sat in several channels, the latest one is kept.
             QStringLiteral("ALTER TABLE voice_participants RENAME TO voice_participants_old"),
             QStringLiteral(R"(CREATE TABLE voice_participants (
                 user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                 channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
                 conversation_id TEXT REFERENCES conversations(id) ON DELETE CASCADE,
                 joined_at INTEGER NOT NULL,
                 CHECK ((channel_id IS NULL) != (conversation_id IS NULL))))"),
             QStringLiteral("INSERT OR REPLACE INTO voice_participants (user_id, channel_id, joined_at) "
                            "SELECT user_id, channel_id, joined_at FROM voice_participants_old "
                            "ORDER BY joined_at"),
             QStringLiteral("DROP TABLE voice_participants_old"),
             QStringLiteral("CREATE INDEX voice_participants_by_channel ON voice_participants(channel_id) "
                            "WHERE channel_id IS NOT NULL"),
             QStringLiteral("CREATE INDEX voice_participants_by_conversation ON "
                            "voice_participants(conversation_id) WHERE conversation_id IS NOT NULL"),
         }},
    };
    // Some rules in these tables reach the code that uses them. A user who owns a server or wrote
    // a message cannot be deleted, as those references have no ON DELETE action.
    // permission_overrides.scope_id may name a channel or a category and so has no foreign key:
    // deleting either does not remove its rules. NOCASE makes "Ann" and "ann" the same username,
    // while any number of servers may have a NULL vanity_code, because SQLite treats NULLs as
    // distinct in a UNIQUE column.
    return migrations;
}

// Reads the version of the last entry, so the list must be in ascending order and never empty.
// With 9 placed before 8, this would give 8 and a database at 9 would be refused.
int latestSchemaVersion() {
    return schemaMigrations().back().version;
}

// Gives 0 both when schema_version does not exist and when it has no row, so it can be called
// before migrateDatabase; a missing table also leaves a warning in the log. The query is destroyed
// on return, so it does not hold a statement open while the migrations run.
int currentSchemaVersion(const Database& database) {
    QSqlQuery query = database.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1"));
    if (query.isActive() && query.next())
        return query.value(0).toInt();
    return 0;
}

// Can be called at each start: a database that is already up to date passes through unchanged and
// gives true. Call it outside Database::transaction, because inside one the migrations would join
// the outer transaction, and a failed one would not be rolled back on its own. After a failure,
// the migrations committed before it stay in place.
bool migrateDatabase(Database& database, QString* error) {
    // This table is not part of the list because the version has to be readable before the first
    // migration runs.
    if (!database.run(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        *error = QStringLiteral("cannot create the schema version table");
        return false;
    }
    {
        // Closed before migrating: SQLite cannot drop a table while any statement is open.
        QSqlQuery rows = database.exec(QStringLiteral("SELECT COUNT(*) FROM schema_version"));
        // COUNT(*) gives one row even for an empty table, so 0 here means that no version has been
        // stored yet. The row has to exist because later steps only UPDATE it. An UPDATE that
        // matches no row still succeeds, so the version would stay unrecorded and the next start
        // would run version 1 again, failing on the existing users table.
        if (rows.next() && rows.value(0).toInt() == 0)
            database.run(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));
    }

    // Read once, before the loop, and not refreshed as migrations are applied. That works because
    // the versions ascend: whatever was above the starting version is still to be run when its
    // turn comes.
    const int current = currentSchemaVersion(database);
    // Checked before any migration runs, so a refused database keeps its tables as they were. With
    // 7 as the latest version, a stored 8 is refused, while a stored 7 goes on and finds nothing
    // to do.
    if (current > latestSchemaVersion()) {
        *error = QStringLiteral("the database has schema version %1, newer than this program supports (%2); "
                                "use a newer zephrin-localservice or another data folder")
                     .arg(current)
                     .arg(latestSchemaVersion());
        return false;
    }

    // For a database at version 5, entries 1 to 5 are skipped, then 6 and 7 run in that order. The
    // order matters, since later entries alter or rebuild tables made by earlier ones: version 5
    // adds columns to the messages table of version 3.
    for (const Migration& migration : schemaMigrations()) {
        if (migration.version <= current)
            continue;
        // SQLite can roll back CREATE, ALTER and DROP like other changes, so the statements and
        // the new version number take effect together or not at all. If the fourth statement of
        // version 7 fails, the renamed table gets its old name back, the stored version stays 6,
        // and the next start tries version 7 again from its first statement.
        const bool applied = database.transaction([&] {
            for (const QString& statement : migration.statements) {
                // Stopping at the first failure returns false from the lambda, which makes
                // transaction() roll back. run() also drops its query before returning, so no
                // earlier statement of the migration is still open when a later one drops a table.
                if (!database.run(statement))
                    return false;
            }
            // No WHERE is needed, as the table holds a single row. Its result is the result of the
            // whole lambda: if the version cannot be stored, the schema changes are undone too, as
            // they would otherwise be run a second time.
            return database.run(QStringLiteral("UPDATE schema_version SET version = ?"), {migration.version});
        });
        // Also reached when the transaction cannot begin or commit, not just when a statement
        // fails. The message names the migration; the SQL error itself is in the log, written by
        // Database.
        if (!applied) {
            *error = QStringLiteral("schema migration %1 (%2) failed")
                         .arg(migration.version)
                         .arg(migration.description);
            return false;
        }
        // Logged after the commit, so a migration that was rolled back is not reported as applied.
        qCInfo(lcDb).noquote() << "applied schema migration" << migration.version << "-"
                               << migration.description;
    }
    return true;
}
