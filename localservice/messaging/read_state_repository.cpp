/*
 * Keeps one read position per user and channel and derives the unread figures from it on request.
 * The position is stored as a message id, but messages are compared by their seq, which is looked
 * up through that id both when counting and when moving the position. Nothing derived is stored,
 * so new or deleted messages show up in the next state without any update here.
 */
#include "messaging/read_state_repository.h"

#include "core/timestamps.h"
#include "db/database.h"

#include <QSqlQuery>

QJsonObject ReadState::toJson() const {
    // Unset times and empty ids become JSON null, so the keys are present even for a user who has
    // read nothing.
    const auto timestamp = [](const std::optional<qint64>& ms) {
        return ms ? QJsonValue(isoTimestamp(*ms)) : QJsonValue();
    };
    const auto id = [](const QString& value) { return value.isEmpty() ? QJsonValue() : QJsonValue(value); };
    return QJsonObject{{"channelId", channelId},
                       {"unreadCount", unreadCount},
                       {"firstUnreadAt", timestamp(firstUnreadAtMs)},
                       {"firstUnreadMessageId", id(firstUnreadMessageId)},
                       {"lastReadAt", timestamp(lastReadAtMs)},
                       {"lastReadMessageId", id(lastReadMessageId)}};
}

ReadStateRepository::ReadStateRepository(Database& database)
    : m_database(database) {}

ReadState ReadStateRepository::state(const QString& serverId, const QString& channelId,
                                     const QString& userId) const {
    ReadState state;
    state.channelId = channelId;

    qint64 readSeq = 0;
    // The LEFT JOIN returns the position even when its message row no longer exists. seq is then
    // NULL, which toLongLong reads as 0, so only the join time still limits what counts as unread.
    QSqlQuery position = m_database.exec(
        QStringLiteral("SELECT r.last_read_message_id, r.last_read_at, m.seq FROM read_states r "
                       "LEFT JOIN messages m ON m.id = r.last_read_message_id "
                       "WHERE r.user_id = ? AND r.channel_id = ?"),
        {userId, channelId});
    if (position.next()) {
        state.lastReadMessageId = position.value(0).toString();
        state.lastReadAtMs = position.value(1).toLongLong();
        readSeq = position.value(2).toLongLong();
    }
    QSqlQuery member = m_database.exec(
        QStringLiteral("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?"),
        {serverId, userId});
    // Without a membership row the cutoff is 0, which in practice excludes no message by its age.
    const qint64 joinedAt = member.next() ? member.value(0).toLongLong() : 0;

    // Shared by the count and the search for the first unread message, so both apply the same
    // conditions; the bindings must keep this order in both. The comparisons are strict: the
    // acknowledged message itself is read, and so is one created in the very millisecond of
    // joining.
    const QString unread =
        QStringLiteral("FROM messages WHERE channel_id = ? AND seq > ? AND created_at > ? AND author_id <> ? "
                       "AND is_deleted = 0");
    QSqlQuery count =
        m_database.exec(QStringLiteral("SELECT COUNT(*) ") + unread, {channelId, readSeq, joinedAt, userId});
    state.unreadCount = count.next() ? count.value(0).toInt() : 0;
    if (state.unreadCount > 0) {
        // Ordered by seq, as the position is, so the first unread message is the one that directly
        // follows it among the matching rows.
        QSqlQuery first = m_database.exec(QStringLiteral("SELECT id, created_at ") + unread +
                                              QStringLiteral(" ORDER BY seq LIMIT 1"),
                                          {channelId, readSeq, joinedAt, userId});
        if (first.next()) {
            state.firstUnreadMessageId = first.value(0).toString();
            state.firstUnreadAtMs = first.value(1).toLongLong();
        }
    }
    return state;
}

// The first acknowledgement inserts a row; later ones update it only when the stored message's seq
// is below the new one. With the position at seq 40, a call with 40 or 35 changes nothing and
// answers false, while 41 moves it. A stored message that no longer exists counts as 0. `seq` must
// belong to `messageId`, since only the id is stored.
std::optional<bool> ReadStateRepository::advance(const QString& channelId, const QString& userId,
                                                 const QString& messageId, qint64 seq, qint64 atMs) {
    // One statement, so two acknowledgements racing cannot move the position backwards.
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "INSERT INTO read_states (user_id, channel_id, last_read_message_id, last_read_at) "
            "VALUES (?, ?, ?, ?) ON CONFLICT (user_id, channel_id) DO UPDATE SET "
            "last_read_message_id = excluded.last_read_message_id, last_read_at = excluded.last_read_at "
            "WHERE COALESCE((SELECT seq FROM messages WHERE id = read_states.last_read_message_id), 0) < ?"),
        {userId, channelId, messageId, atMs, seq});
    // An inactive query means that the statement failed, which must stay distinct from a position
    // that did not move.
    if (!q.isActive())
        return std::nullopt;
    return q.numRowsAffected() > 0;
}
