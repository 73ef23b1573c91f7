/*
 * Reads and updates servers, members, roles, channels, permission overrides and commands through
 * SQL. Queries select a fixed column list, and a matching reader maps the row by index, either to
 * a row struct or straight to the JSON that clients receive. Permission names, role ids and
 * command options arrive as JSON text inside a column and are unpacked here. The repository keeps
 * no cache, so each call reflects the database. Lookups signal a missing row with an empty
 * optional, false, 0 or an empty string.
 */
#include "community/community_repository.h"

#include "core/timestamps.h"
#include "db/database.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// The prefix means a query using this list must name the servers table s. readServer depends on
// the order.
const QString kServerColumns =
    QStringLiteral("s.id, s.name, s.owner_id, s.icon_url, s.background_url, s.vanity_code, s.created_at");

// Fills the struct by position, so the order of the columns and that of the ServerRow fields must
// change together.
ServerRow readServer(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),  q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString(), q.value(6).toLongLong()};
}

const QString kChannelColumns =
    QStringLiteral("id, server_id, category_id, name, type, topic, position, slowmode_seconds");

// Same columns in the same order as kChannelColumns, so readChannel serves both. The prefix is
// needed when categories is joined, because that table also has id, name and position.
const QString kChannelColumnsOfC = QStringLiteral(
    "c.id, c.server_id, c.category_id, c.name, c.type, c.topic, c.position, c.slowmode_seconds");

ChannelRow readChannel(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(),    q.value(7).toInt()};
}

const QString kCommandColumns =
    QStringLiteral("id, server_id, name, description, bot_display_name, bot_avatar_url, options");

// Options are stored as the JSON list clients read; entries without a name are skipped.
CommandRow readCommand(const QSqlQuery& q) {
    // The seven columns follow kCommandColumns. The last one is left as an empty list here and
    // filled from its JSON below.
    CommandRow row{q.value(0).toString(),
                   q.value(1).toString(),
                   q.value(2).toString(),
                   q.value(3).toString(),
                   q.value(4).toString(),
                   q.value(5).toString(),
                   {}};
    // Text that is not a JSON array yields an empty array, so the command simply has no options.
    // An option without a boolean "required" counts as optional.
    for (const QJsonValue& option : QJsonDocument::fromJson(q.value(6).toString().toUtf8()).array()) {
        const QString name = option["name"].toString();
        if (!name.isEmpty())
            row.options.append({name, option["required"].toBool()});
    }
    return row;
}

// Unpacks a JSON list of names. Unparsable or empty text gives an empty set, entries that are not
// strings are dropped, and duplicates collapse.
QSet<QString> nameSet(const QString& json) {
    QSet<QString> names;
    for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        if (value.isString())
            names.insert(value.toString());
    }
    return names;
}

// Keeps SQL NULL as JSON null; converting it directly would read as 0 and show a timestamp in
// 1970.
QJsonValue nullableMs(const QVariant& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(isoTimestamp(value.toLongLong()));
}

// Member columns, the user's fields joined in.
const QString kMemberSelect = QStringLiteral(
    "SELECT m.user_id, u.username, u.display_name, m.nickname, u.avatar_url, u.status, m.is_muted, "
    "m.is_text_muted, m.timed_out_until, m.mentions_enabled, m.joined_at, "
    "(SELECT json_group_array(r.role_id) FROM member_roles r WHERE r.server_id = m.server_id "
    "AND r.user_id = m.user_id) "
    "FROM server_members m JOIN users u ON u.id = m.user_id WHERE m.server_id = ?");

// The directory's cursor names the last member of a page: joined time and user id.
QString encodeCursor(qint64 joinedAt, const QString& userId) {
    // The URL alphabet without padding lets the cursor travel in a query string unescaped. For
    // joined time 1700 and user u1 the encoded text is "1700:u1".
    return QString::fromLatin1(QStringLiteral("%1:%2").arg(joinedAt).arg(userId).toUtf8().toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Reverses encodeCursor and refuses what does not have its form, since the cursor comes back from
// the client.
std::optional<std::pair<qint64, QString>> decodeCursor(const QString& cursor) {
    const auto decoded = QByteArray::fromBase64Encoding(
        cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    // The first colon splits the text, so a user id may itself contain one. "1700:u1" has its
    // colon at 4, giving 1700 and "u1".
    const qsizetype colon = text.indexOf(u':');
    bool ok = false;
    const qint64 joinedAt = text.left(colon).toLongLong(&ok);
    // Rejects a missing or leading colon, a time that is not a number, and an empty user id: in
    // "1700:" the colon is at 4 and the size is 5.
    if (colon <= 0 || !ok || colon + 1 >= text.size())
        return std::nullopt;
    return std::make_pair(joinedAt, text.mid(colon + 1));
}

} // namespace

CommunityRepository::CommunityRepository(Database& database)
    : m_database(database) {}

// Servers appear in the order the user joined them; the id breaks ties so the list does not
// shuffle between calls.
QList<ServerRow> CommunityRepository::serversOf(const QString& userId) const {
    QSqlQuery q =
        m_database.exec(QStringLiteral("SELECT %1 FROM servers s JOIN server_members m ON m.server_id = s.id "
                                       "WHERE m.user_id = ? ORDER BY m.joined_at, s.id")
                            .arg(kServerColumns),
                        {userId});
    QList<ServerRow> rows;
    while (q.next())
        rows.append(readServer(q));
    return rows;
}

std::optional<ServerRow> CommunityRepository::server(const QString& serverId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT %1 FROM servers s WHERE s.id = ?").arg(kServerColumns), {serverId});
    if (!q.next())
        return std::nullopt;
    return readServer(q);
}

// The existence of a row is the answer. A query that fails has no row either, so an error reads as
// "not a member".
bool CommunityRepository::isMember(const QString& serverId, const QString& userId) const {
    return m_database
        .exec(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?"),
              {serverId, userId})
        .next();
}

int CommunityRepository::memberCount(const QString& serverId) const {
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT COUNT(*) FROM server_members WHERE server_id = ?"),
                                  {serverId});
    return q.next() ? q.value(0).toInt() : 0;
}

// True for a text mute or a running timeout. A timeout until 5000 silences at 4999 and no longer
// at 5000. COALESCE makes a member without a timeout compare as 0, and someone who is not a member
// gets false.
bool CommunityRepository::isSilenced(const QString& serverId, const QString& userId, qint64 nowMs) const {
    return m_database
        .exec(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ? AND "
                             "(is_text_muted = 1 OR COALESCE(timed_out_until, 0) > ?)"),
              {serverId, userId, nowMs})
        .next();
}

// Tests the timeout alone; a member who is merely text-muted is silenced by isSilenced but not
// timed out.
bool CommunityRepository::isTimedOut(const QString& serverId, const QString& userId, qint64 nowMs) const {
    return m_database
        .exec(QStringLiteral("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ? AND "
                             "COALESCE(timed_out_until, 0) > ?"),
              {serverId, userId, nowMs})
        .next();
}

// The rank is the highest position among the member's roles, ignoring default ones. MAX over no
// rows is NULL, so COALESCE gives 0: roles at positions 2 and 5 give 5, no roles give 0.
int CommunityRepository::memberRank(const QString& serverId, const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "SELECT COALESCE(MAX(r.position), 0) FROM member_roles m JOIN roles r ON r.id = m.role_id "
            "WHERE m.server_id = ? AND m.user_id = ? AND r.is_default = 0"),
        {serverId, userId});
    return q.next() ? q.value(0).toInt() : 0;
}

QStringList CommunityRepository::memberIds(const QString& serverId) const {
    QSqlQuery q =
        m_database.exec(QStringLiteral("SELECT user_id FROM server_members WHERE server_id = ?"), {serverId});
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

QStringList CommunityRepository::serverIdsOf(const QString& userId) const {
    QSqlQuery q =
        m_database.exec(QStringLiteral("SELECT server_id FROM server_members WHERE user_id = ?"), {userId});
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

// Returns the grants of the whole server, not of one member. Pair them with memberRoleIds to learn
// which ones a member holds; the flag marks default roles.
QList<permissions::RoleGrant> CommunityRepository::roleGrants(const QString& serverId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT id, permissions, is_default FROM roles WHERE server_id = ?"), {serverId});
    QList<permissions::RoleGrant> grants;
    while (q.next())
        grants.append({q.value(0).toString(), nameSet(q.value(1).toString()), q.value(2).toBool()});
    return grants;
}

std::optional<RoleRow> CommunityRepository::role(const QString& roleId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT id, server_id, name, mentionable, is_default FROM roles WHERE id = ?"),
        {roleId});
    if (!q.next())
        return std::nullopt;
    return RoleRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toBool(),
                   q.value(4).toBool()};
}

QStringList CommunityRepository::roleMemberIds(const QString& roleId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT user_id FROM member_roles WHERE role_id = ? ORDER BY user_id"), {roleId});
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

// Holds what member_roles lists for this member. A default role appears here only if it has a row
// there.
QSet<QString> CommunityRepository::memberRoleIds(const QString& serverId, const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?"),
        {serverId, userId});
    QSet<QString> ids;
    while (q.next())
        ids.insert(q.value(0).toString());
    return ids;
}

// The scope is a type and id pair, so the same table serves overrides at different levels and both
// values must match.
QList<permissions::Rule> CommunityRepository::rules(const QString& scopeType, const QString& scopeId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT target_type, target_role_id, target_user_id, allow_permissions, "
                       "deny_permissions FROM permission_overrides WHERE scope_type = ? AND scope_id = ?"),
        {scopeType, scopeId});
    QList<permissions::Rule> list;
    while (q.next()) {
        permissions::Rule rule;
        const QString target = q.value(0).toString();
        // Text other than "Role" or "Member" falls through to Everyone. The comparison is
        // case-sensitive, so a new target kind needs its own branch here.
        rule.target = target == u"Role"     ? permissions::Rule::Target::Role
                      : target == u"Member" ? permissions::Rule::Target::Member
                                            : permissions::Rule::Target::Everyone;
        // Role rules take their id from the role column, the others from the user column. An
        // Everyone rule whose user column is NULL ends up with an empty id.
        rule.targetId =
            rule.target == permissions::Rule::Target::Role ? q.value(1).toString() : q.value(2).toString();
        rule.allow = nameSet(q.value(3).toString());
        rule.deny = nameSet(q.value(4).toString());
        list.append(rule);
    }
    return list;
}

// The LEFT JOIN keeps channels that have no category; for them cat.position is NULL and their own
// position is used. On a tie, the IS NOT NULL term sorts 0 before 1: a top-level channel at
// position 2 comes before the channels of a category at position 2.
QList<ChannelRow> CommunityRepository::channels(const QString& serverId) const {
    // The order of the channel list: by category (top-level channels by their own position),
    // then by position within it.
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT %1 FROM channels c LEFT JOIN categories cat ON cat.id = c.category_id "
                       "WHERE c.server_id = ? ORDER BY COALESCE(cat.position, c.position), "
                       "c.category_id IS NOT NULL, c.position, c.id")
            .arg(kChannelColumnsOfC),
        {serverId});
    QList<ChannelRow> rows;
    while (q.next())
        rows.append(readChannel(q));
    return rows;
}

std::optional<ChannelRow> CommunityRepository::channel(const QString& channelId) const {
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT %1 FROM channels WHERE id = ?").arg(kChannelColumns),
                                  {channelId});
    if (!q.next())
        return std::nullopt;
    return readChannel(q);
}

// Roles are listed from the highest position down, with the name deciding ties.
QJsonArray CommunityRepository::rolesJson(const QString& serverId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT id, name, color_hex, position, permissions, display_separately, mentionable, "
                       "is_default FROM roles WHERE server_id = ? ORDER BY position DESC, name"),
        {serverId});
    QJsonArray roles;
    while (q.next()) {
        // The stored names pass through a set and then permissions::ordered, so duplicates vanish
        // and the output does not depend on the stored order or on hash order.
        const QSet<QString> granted = nameSet(q.value(4).toString());
        roles.append(QJsonObject{{"id", q.value(0).toString()},
                                 {"name", q.value(1).toString()},
                                 {"colorHex", nullableString(q.value(2).toString())},
                                 {"position", q.value(3).toInt()},
                                 {"permissions", QJsonArray::fromStringList(permissions::ordered(granted))},
                                 {"displaySeparately", q.value(5).toBool()},
                                 {"mentionable", q.value(6).toBool()},
                                 {"isSystemDefault", q.value(7).toBool()}});
    }
    return roles;
}

QJsonArray CommunityRepository::categoriesJson(const QString& serverId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT id, name, position FROM categories WHERE server_id = ? ORDER BY position, id"),
        {serverId});
    QJsonArray categories;
    while (q.next()) {
        categories.append(QJsonObject{{"id", q.value(0).toString()},
                                      {"name", q.value(1).toString()},
                                      {"position", q.value(2).toInt()}});
    }
    return categories;
}

// Reads the current row of a query built on kMemberSelect, so the caller must have advanced it
// with next(). The indexes follow that select: 10 is the joined time and 11 the role ids as a JSON
// list.
QJsonObject CommunityRepository::memberJson(const QSqlQuery& q) const {
    QJsonArray roleIds;
    // The subselect aggregates the role ids, giving one row per member instead of one per role. A
    // member without roles has "[]" and gets an empty list.
    for (const QJsonValue& id : QJsonDocument::fromJson(q.value(11).toString().toUtf8()).array()) {
        if (id.isString())
            roleIds.append(id);
    }
    return QJsonObject{{"userId", q.value(0).toString()},
                       {"username", q.value(1).toString()},
                       {"displayName", q.value(2).toString()},
                       {"nickname", nullableString(q.value(3).toString())},
                       {"avatarUrl", nullableString(q.value(4).toString())},
                       {"status", q.value(5).toString()},
                       {"roleIds", roleIds},
                       {"isBot", false},
                       {"isMuted", q.value(6).toBool()},
                       {"isTextMuted", q.value(7).toBool()},
                       {"timedOutUntil", nullableMs(q.value(8))},
                       {"mentionsEnabled", q.value(9).toBool()},
                       {"joinedAt", isoTimestamp(q.value(10).toLongLong())}};
}

QJsonArray CommunityRepository::membersJson(const QString& serverId) const {
    // kMemberSelect ends inside its WHERE clause, so an ORDER BY or a further AND can be appended
    // directly. The first bound value must be the server id.
    QSqlQuery q =
        m_database.exec(kMemberSelect + QStringLiteral(" ORDER BY m.joined_at, m.user_id"), {serverId});
    QJsonArray members;
    while (q.next())
        members.append(memberJson(q));
    return members;
}

// Pages by position in the (joined time, user id) order rather than by offset, so members who join
// or leave between requests do not shift later pages. An undecodable cursor returns nullopt, which
// differs from a page with no members. The limit must be at least 1, because the cursor names the
// last member returned.
std::optional<DirectoryPage> CommunityRepository::directoryPage(const QString& serverId,
                                                                const QString& cursor, int limit) const {
    // The smallest value lets the first page use the same condition as later ones: any normal
    // joined time is greater.
    qint64 afterJoined = std::numeric_limits<qint64>::min();
    QString afterUser;
    if (!cursor.isEmpty()) {
        const auto decoded = decodeCursor(cursor);
        if (!decoded)
            return std::nullopt;
        afterJoined = decoded->first;
        afterUser = decoded->second;
    }
    // One more than asked tells whether another page follows.
    QSqlQuery q = m_database.exec(
        kMemberSelect + QStringLiteral(" AND (m.joined_at > ? OR (m.joined_at = ? AND m.user_id > ?)) "
                                       "ORDER BY m.joined_at, m.user_id LIMIT ?"),
        {serverId, afterJoined, afterJoined, afterUser, limit + 1});
    DirectoryPage page;
    qint64 lastJoined = 0;
    QString lastUser;
    while (q.next()) {
        // Reached when the extra row arrives. With limit 2 and members A, B and C, the page holds
        // A and B, C is not added, and the cursor names B, so the next page starts at C. With just
        // A and B the loop ends by itself and nextCursor stays unset.
        if (page.members.size() == limit) {
            page.nextCursor = encodeCursor(lastJoined, lastUser);
            break;
        }
        page.members.append(memberJson(q));
        // Remembers the sort key of the member just added, since by the time the cursor is built
        // the query already stands on the next row.
        lastJoined = q.value(10).toLongLong();
        lastUser = q.value(0).toString();
    }
    return page;
}

// Writes options with the same "name" and "required" keys that readCommand expects in the stored
// column.
QJsonObject CommandRow::toJson() const {
    QJsonArray optionList;
    for (const Option& option : options)
        optionList.append(QJsonObject{{"name", option.name}, {"required", option.required}});
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"description", description},
                       {"botDisplayName", botDisplayName},
                       {"botAvatarUrl", nullableString(botAvatarUrl)},
                       {"options", optionList}};
}

// Several bots may offer a command of the same name, so the bot name and then the id settle the
// order.
QList<CommandRow> CommunityRepository::commands(const QString& serverId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT %1 FROM commands WHERE server_id = ? ORDER BY name, bot_display_name, id")
            .arg(kCommandColumns),
        {serverId});
    QList<CommandRow> rows;
    while (q.next())
        rows.append(readCommand(q));
    return rows;
}

std::optional<CommandRow> CommunityRepository::command(const QString& commandId) const {
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT %1 FROM commands WHERE id = ?").arg(kCommandColumns),
                                  {commandId});
    if (!q.next())
        return std::nullopt;
    return readCommand(q);
}

// NULLIF turns an empty nickname into NULL, so both an empty and an absent nickname fall back to
// the display name. Someone who is not a member yields a null string, even if the user exists.
QString CommunityRepository::memberName(const QString& serverId, const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT COALESCE(NULLIF(m.nickname, ''), u.display_name) FROM server_members m "
                       "JOIN users u ON u.id = m.user_id WHERE m.server_id = ? AND m.user_id = ?"),
        {serverId, userId});
    return q.next() ? q.value(0).toString() : QString();
}

// Someone who is not a member counts as having mentions off, as does a failed query.
bool CommunityRepository::mentionsEnabled(const QString& serverId, const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT mentions_enabled FROM server_members WHERE server_id = ? AND user_id = ?"),
        {serverId, userId});
    return q.next() && q.value(0).toBool();
}

// Passes on the result of run without looking at the affected row count, so true is no proof that
// the user is a member.
bool CommunityRepository::setMentionsEnabled(const QString& serverId, const QString& userId, bool enabled) {
    return m_database.run(
        QStringLiteral("UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? AND user_id = ?"),
        {enabled, serverId, userId});
}

bool CommunityRepository::renameServer(const QString& serverId, const QString& name) {
    return m_database.run(QStringLiteral("UPDATE servers SET name = ? WHERE id = ?"), {name, serverId});
}

bool CommunityRepository::deleteServer(const QString& serverId) {
    return m_database.run(QStringLiteral("DELETE FROM servers WHERE id = ?"), {serverId});
}

// Removes the member's voice presence and membership in one transaction, so the two cannot drift
// apart. Voice rows carry a channel id rather than a server id, hence the subselect; presence in
// other servers' channels is untouched.
bool CommunityRepository::removeMember(const QString& serverId, const QString& userId) {
    return m_database.transaction([&] {
        // The && skips the membership delete when the first delete fails, and the false result is
        // handed to transaction.
        return m_database.run(
                   QStringLiteral("DELETE FROM voice_participants WHERE user_id = ? AND channel_id IN "
                                  "(SELECT id FROM channels WHERE server_id = ?)"),
                   {userId, serverId}) &&
               m_database.run(
                   QStringLiteral("DELETE FROM server_members WHERE server_id = ? AND user_id = ?"),
                   {serverId, userId});
    });
}
