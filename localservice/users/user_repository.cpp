/*
 * Reads and writes user accounts in the users table. The single-user lookups go through findOne(),
 * which adds a condition to a shared column list and has readUser() turn the row into a User.
 * Optional texts keep the difference between NULL and empty on the way in through nullable().
 * Updates touch named columns, so a change to another field of a User is not saved by them.
 */
#include "users/user_repository.h"

#include "db/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// The order here is a contract: readUser() reads by these positions and insert() binds its values
// in the same order. A new column belongs at the same place in all three, with one more
// placeholder in insert().
const QString kColumns = QStringLiteral(
    "id, username, display_name, email, password_hash, avatar_url, banner_url, about_me, pronouns, status, "
    "is_platform_admin, allow_dms_from_non_friends, platform_banned, created_at");

User readUser(const QSqlQuery& query) {
    User user;
    user.id = query.value(0).toString();
    user.username = query.value(1).toString();
    user.displayName = query.value(2).toString();
    user.email = query.value(3).toString();
    user.passwordHash = query.value(4).toString();
    user.avatarUrl = query.value(5).toString();
    user.bannerUrl = query.value(6).toString();
    user.aboutMe = query.value(7).toString();
    user.pronouns = query.value(8).toString();
    user.status = query.value(9).toString();
    user.isPlatformAdmin = query.value(10).toBool();
    user.allowDirectMessagesFromNonFriends = query.value(11).toBool();
    user.platformBanned = query.value(12).toBool();
    user.createdAtMs = query.value(13).toLongLong();
    return user;
}

// A null QString must reach SQLite as NULL, not as an empty string.
QVariant nullable(const QString& value) {
    // The null variant still carries the string type, which an empty default QVariant would not.
    return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
}
} // namespace

UserRepository::UserRepository(Database& database)
    : m_database(database) {}

// The clause becomes part of the SQL text, so pass fixed text with placeholders and hand over
// outside values through the bindings. It stands last in the statement, which lets a caller append
// ORDER BY or LIMIT.
std::optional<User> UserRepository::findOne(const QString& whereClause,
                                            std::initializer_list<QVariant> bindings) const {
    QSqlQuery query =
        m_database.exec(QStringLiteral("SELECT %1 FROM users WHERE %2").arg(kColumns, whereClause), bindings);
    // Just the first row is read; a query that yields no row gives nullopt.
    if (!query.next())
        return std::nullopt;
    return readUser(query);
}

std::optional<User> UserRepository::findById(const QString& id) const {
    return findOne(QStringLiteral("id = ?"), {id});
}

std::optional<User> UserRepository::findByUsername(const QString& username) const {
    return findOne(QStringLiteral("username = ?"), {username});
}

std::optional<User> UserRepository::findByIdentifier(const QString& identifier) const {
    // In SQLite the comparison in ORDER BY is 1 for a match and 0 otherwise, so descending order
    // puts a user name match first. If one account is named "a@b" and another has that as its
    // e-mail, the first is returned. The three placeholders take the same value.
    return findOne(QStringLiteral("username = ? OR email = ? ORDER BY username = ? DESC LIMIT 1"),
                   {identifier, identifier, identifier});
}

bool UserRepository::usernameExists(const QString& username) const {
    return findByUsername(username).has_value();
}

bool UserRepository::emailExists(const QString& email) const {
    QSqlQuery query = m_database.exec(QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {email});
    return query.next();
}

qint64 UserRepository::count() const {
    QSqlQuery query = m_database.exec(QStringLiteral("SELECT COUNT(*) FROM users"));
    // COUNT(*) gives a row even for an empty table, so the fallback of 0 applies when the query
    // itself yields nothing.
    return query.next() ? query.value(0).toLongLong() : 0;
}

bool UserRepository::insert(const User& user) {
    // Fourteen placeholders stand for the fourteen names in kColumns. The four nullable texts go
    // through nullable(); the other texts are bound as they are.
    return m_database.run(
        QStringLiteral("INSERT INTO users (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(kColumns),
        {user.id, user.username, user.displayName, user.email, user.passwordHash, nullable(user.avatarUrl),
         nullable(user.bannerUrl), nullable(user.aboutMe), nullable(user.pronouns), user.status,
         user.isPlatformAdmin, user.allowDirectMessagesFromNonFriends, user.platformBanned,
         user.createdAtMs});
}

// The user name, e-mail, password hash, pictures, admin flag and ban are not written, even if they
// differ in the given User. The id picks the row.
bool UserRepository::saveProfile(const User& user) {
    return m_database.run(
        QStringLiteral("UPDATE users SET display_name = ?, about_me = ?, pronouns = ?, status = ?, "
                       "allow_dms_from_non_friends = ? WHERE id = ?"),
        {user.displayName, nullable(user.aboutMe), nullable(user.pronouns), user.status,
         user.allowDirectMessagesFromNonFriends, user.id});
}

bool UserRepository::setPlatformBanned(const QString& userId, bool banned) {
    return m_database.run(QStringLiteral("UPDATE users SET platform_banned = ? WHERE id = ?"),
                          {banned, userId});
}
