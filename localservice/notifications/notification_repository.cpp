/*
 * Stores notifications and answers queries about them, with a null read_at as the single mark of
 * an unread one. Reads of whole notifications go through one shared SELECT and one row reader,
 * which depend on the same column order. Inserting turns empty strings into NULL and reading turns
 * NULL back into empty strings, so callers never handle SQL nulls for text. Marking as read
 * touches only unread rows of the given user.
 */
#include "notifications/notification_repository.h"

#include "db/database.h"
#include "notifications/notification_requests.h"

#include <QSqlQuery>
#include <QUuid>

namespace {

// readNotification reads these columns by position, so a change to the list must be made there
// too. The LEFT JOINs keep a notification that has no server, channel or actor, or whose row is
// gone. The trailing space separates the clause that select appends.
const QString kSelect = QStringLiteral(
    "SELECT n.id, n.type, n.friendship_id, n.server_id, s.name, n.channel_id, c.name, n.message_id, "
    "n.conversation_id, n.conversation_message_id, n.actor_id, a.display_name, a.avatar_url, n.title, "
    "n.body, n.created_at, n.read_at "
    "FROM notifications n LEFT JOIN servers s ON s.id = n.server_id "
    "LEFT JOIN channels c ON c.id = n.channel_id LEFT JOIN users a ON a.id = n.actor_id ");

// Put into the SQL as text, because one placeholder cannot bind a whole list; it must stay a
// constant and never hold input.
const QString kMentionTypes = QStringLiteral("('user_tagged', 'role_tagged')");

// A typed null, so that the column holds NULL and not an empty string. channelTagCounts relies on
// this: an empty channel id would pass its IS NOT NULL test.
QVariant nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

StoredNotification readNotification(const QSqlQuery& q) {
    StoredNotification n;
    n.id = q.value(0).toString();
    n.type = q.value(1).toString();
    n.friendshipId = q.value(2).toString();
    n.serverId = q.value(3).toString();
    n.serverName = q.value(4).toString();
    n.channelId = q.value(5).toString();
    n.channelName = q.value(6).toString();
    n.messageId = q.value(7).toString();
    n.conversationId = q.value(8).toString();
    n.conversationMessageId = q.value(9).toString();
    n.actorId = q.value(10).toString();
    n.actorDisplayName = q.value(11).toString();
    n.actorAvatarUrl = q.value(12).toString();
    n.title = q.value(13).toString();
    n.body = q.value(14).toString();
    n.createdAtMs = q.value(15).toLongLong();
    // Tested for null first, because toLongLong would turn NULL into 0 and an unread notification
    // would appear read in 1970.
    if (!q.value(16).isNull())
        n.readAtMs = q.value(16).toLongLong();
    return n;
}

} // namespace

NotificationRepository::NotificationRepository(Database& database)
    : m_database(database) {}

QString NotificationRepository::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Answers true when the row was written, false when OR IGNORE skipped it, as it does for a row
// that breaks a uniqueness constraint, and nullopt when the statement failed. A caller can thus
// tell a duplicate from an error. A notification may also be inserted as already read, by giving
// readAtMs.
std::optional<bool> NotificationRepository::insert(const NewNotification& n) {
    QSqlQuery q = m_database.exec(
        QStringLiteral("INSERT OR IGNORE INTO notifications (id, user_id, type, actor_id, server_id, "
                       "channel_id, message_id, friendship_id, title, body, created_at, read_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {n.id, n.userId, n.type, nullIfEmpty(n.actorId), nullIfEmpty(n.serverId), nullIfEmpty(n.channelId),
         nullIfEmpty(n.messageId), nullIfEmpty(n.friendshipId), nullIfEmpty(n.title), nullIfEmpty(n.body),
         n.createdAtMs, n.readAtMs ? QVariant(*n.readAtMs) : QVariant(QMetaType::fromType<qlonglong>())});
    if (!q.isActive())
        return std::nullopt;
    return q.numRowsAffected() == 1;
}

// `whereAndOrder` becomes part of the SQL, so values belong in `bindings`, in the order of their
// placeholders. Columns need the alias n, since names such as id exist in several of the joined
// tables.
QList<StoredNotification> NotificationRepository::select(const QString& whereAndOrder,
                                                         std::initializer_list<QVariant> bindings) const {
    QSqlQuery q = m_database.exec(kSelect + whereAndOrder, bindings);
    QList<StoredNotification> list;
    while (q.next())
        list.append(readNotification(q));
    return list;
}

// Matches by id alone, whoever the notification belongs to.
std::optional<StoredNotification> NotificationRepository::find(const QString& notificationId) const {
    const QList<StoredNotification> found = select(QStringLiteral("WHERE n.id = ?"), {notificationId});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// seq decides between notifications created in the same millisecond, so their order stays the same
// from one call to the next.
QList<StoredNotification> NotificationRepository::latest(const QString& userId, int limit) const {
    return select(QStringLiteral("WHERE n.user_id = ? ORDER BY n.created_at DESC, n.seq DESC LIMIT ?"),
                  {userId, limit});
}

int NotificationRepository::unreadCount(const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL"), {userId});
    return q.next() ? q.value(0).toInt() : 0;
}

// A channel without unread mentions is absent from the list rather than present with 0. Ordering
// by channel id keeps the result stable between calls.
QList<ChannelTagCount> NotificationRepository::channelTagCounts(const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT channel_id, COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL "
                       "AND channel_id IS NOT NULL AND type IN %1 GROUP BY channel_id ORDER BY channel_id")
            .arg(kMentionTypes),
        {userId});
    QList<ChannelTagCount> counts;
    while (q.next())
        counts.append({q.value(0).toString(), q.value(1).toInt()});
    return counts;
}

bool NotificationRepository::markRead(const QString& userId, const ReadSelection& selection, qint64 nowMs) {
    // Each scope extends this statement, so its two placeholders come first and a scope's own
    // value is third. The read_at condition keeps the time of the first reading: a notification
    // read at 1000 still says 1000 after a second call at 5000.
    const QString unread = QStringLiteral("UPDATE notifications SET read_at = ? WHERE user_id = ? AND "
                                          "read_at IS NULL");
    switch (selection.scope) {
    case ReadSelection::Scope::All:
        return m_database.run(unread, {nowMs, userId});
    case ReadSelection::Scope::Channel:
        return m_database.run(unread + QStringLiteral(" AND channel_id = ?"), {nowMs, userId, selection.id});
    case ReadSelection::Scope::Conversation:
        return m_database.run(unread + QStringLiteral(" AND conversation_id = ?"),
                              {nowMs, userId, selection.id});
    case ReadSelection::Scope::Notifications:
        // One prepared statement is run again for each id, with all three values bound anew. An id
        // that is unknown, already read or another user's updates no row but is no failure; only a
        // failed exec ends the loop with false. An empty list succeeds without any update.
        return m_database.transaction([&] {
            QSqlQuery one = m_database.prepare(unread + QStringLiteral(" AND id = ?"));
            for (const QString& id : selection.notificationIds) {
                one.bindValue(0, nowMs);
                one.bindValue(1, userId);
                one.bindValue(2, id);
                if (!one.exec())
                    return false;
            }
            return true;
        });
    }
    // Reached only for a scope value outside the cases above, as each of them returns.
    return false;
}
