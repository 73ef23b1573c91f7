/*
 * Reads and writes channel messages with their reactions, attachments and revisions. Full reads
 * pass through select, which runs the shared query and then fills in reactions and attachments
 * with one further query each for the whole list. Pages are cut by `seq`, the message's position,
 * and not by time. Writes that touch several rows run in one transaction and report failure by
 * returning false.
 */
#include "messaging/message_repository.h"

#include "db/database.h"

#include <QHash>
#include <QSqlQuery>
#include <QUuid>

namespace {

// The message, its author, and the message it replies to with that one's author.
const QString kSelect = QStringLiteral(
    "SELECT m.seq, m.id, m.channel_id, m.author_id, u.display_name, u.avatar_url, u.username, m.content, "
    "m.created_at, m.edited_at, m.pinned_at, m.is_deleted, m.reply_to_message_id, "
    "r.author_id, ru.display_name, ru.avatar_url, r.content, r.is_deleted, "
    "m.forwarded_from_channel_name, m.forwarded_from_author_name, m.link_preview "
    "FROM messages m JOIN users u ON u.id = m.author_id "
    "LEFT JOIN messages r ON r.id = m.reply_to_message_id "
    "LEFT JOIN users ru ON ru.id = r.author_id ");

// Gives a typed SQL NULL, so a message that replies to nothing stores NULL and not an empty id.
QVariant nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Without the null check a NULL column would read as 0, and an unedited message would seem edited
// in 1970.
std::optional<qint64> optionalMs(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

// Columns are read by position, so the numbers must follow the order in kSelect. A new column is
// best added at its end; one put in the middle shifts every index after it.
StoredMessage readMessage(const QSqlQuery& q) {
    StoredMessage m;
    m.seq = q.value(0).toLongLong();
    m.id = q.value(1).toString();
    m.channelId = q.value(2).toString();
    m.authorId = q.value(3).toString();
    m.authorDisplayName = q.value(4).toString();
    m.authorAvatarUrl = q.value(5).toString();
    m.authorUsername = q.value(6).toString();
    m.content = q.value(7).toString();
    m.createdAtMs = q.value(8).toLongLong();
    m.editedAtMs = optionalMs(q.value(9));
    m.pinnedAtMs = optionalMs(q.value(10));
    m.isDeleted = q.value(11).toBool();
    m.replyToMessageId = q.value(12).toString();
    // Column 13 is the quoted message's author. The LEFT JOIN leaves it NULL when there is no
    // reply or the quoted row is not found, and replyTo then stays empty even if replyToMessageId
    // is set.
    if (!q.value(13).isNull()) {
        m.replyTo = QuotedMessage{q.value(13).toString(), q.value(14).toString(), q.value(15).toString(),
                                  q.value(16).toString(), q.value(17).toBool()};
    }
    m.forwardedFromChannelName = q.value(18).toString();
    m.forwardedFromAuthorName = q.value(19).toString();
    // A NULL column reads as an empty string, which fromStored takes as no preview.
    m.linkPreview = LinkPreview::fromStored(q.value(20).toString());
    return m;
}

// Every message of one call lies in one channel, so a range of positions finds what belongs to them.
struct MessageSpan {
    QString channelId;
    qint64 low = 0;
    qint64 high = 0;
    // Points at elements of the caller's list, so that list must not grow, shrink or be reassigned
    // while the span is in use.
    QHash<QString, StoredMessage*> byId;
};

// The list must not be empty, as first() has no element to return then; both callers check this.
// Positions 40, 43 and 41 give the range 40 to 43, which may also cover a message 42 that is not
// in the list.
MessageSpan spanOf(QList<StoredMessage>& messages) {
    MessageSpan span{messages.first().channelId, messages.first().seq, messages.first().seq, {}};
    for (StoredMessage& message : messages) {
        span.low = qMin(span.low, message.seq);
        span.high = qMax(span.high, message.seq);
        span.byId.insert(message.id, &message);
    }
    return span;
}

} // namespace

MessageRepository::MessageRepository(Database& database)
    : m_database(database) {}

QString MessageRepository::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// `where` and `orderAndLimit` are joined into the SQL as they are, so they must be fixed text with
// values going through `bindings`, which fill the question marks from left to right across both
// parts. A failed query yields no rows and looks the same as no match.
QList<StoredMessage> MessageRepository::select(const QString& where, const QString& orderAndLimit,
                                               std::initializer_list<QVariant> bindings) const {
    QSqlQuery q = m_database.exec(kSelect + where + u' ' + orderAndLimit, bindings);
    QList<StoredMessage> messages;
    while (q.next())
        messages.append(readMessage(q));
    // These take the channel from the first message, so one select must not mix channels: messages
    // of another channel would come back without reactions or files.
    attachReactions(messages);
    attachAttachments(messages);
    return messages;
}

void MessageRepository::attachAttachments(QList<StoredMessage>& messages) const {
    if (messages.isEmpty())
        return;
    const MessageSpan span = spanOf(messages);
    // The inner join on upload_sessions supplies type and size, and leaves out an attachment whose
    // upload row is gone. Sorting by position over the whole range still gives each message its
    // own files in order.
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT a.message_id, a.id, a.object_key, a.file_name, s.content_type, s.stored_bytes "
                       "FROM message_attachments a JOIN messages m ON m.id = a.message_id "
                       "JOIN upload_sessions s ON s.object_key = a.object_key "
                       "WHERE m.channel_id = ? AND m.seq BETWEEN ? AND ? ORDER BY a.position"),
        {span.channelId, span.low, span.high});
    while (q.next()) {
        // The range can bring in files of messages that are not in the list, such as deleted ones
        // between two listed ones; the lookup gives null for those.
        if (StoredMessage* message = span.byId.value(q.value(0).toString()))
            message->attachments.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                         q.value(4).toString(), q.value(5).toLongLong()});
    }
}

void MessageRepository::attachReactions(QList<StoredMessage>& messages) const {
    if (messages.isEmpty())
        return;
    const MessageSpan span = spanOf(messages);
    // Ordering by r.id fixes the order of groups and of users within them. Rows (smile, A),
    // (heart, B), (smile, C) become smile with A and C, then heart with B.
    QSqlQuery q =
        m_database.exec(QStringLiteral("SELECT r.message_id, r.emoji, r.user_id FROM message_reactions r "
                                       "JOIN messages m ON m.id = r.message_id "
                                       "WHERE m.channel_id = ? AND m.seq BETWEEN ? AND ? ORDER BY r.id"),
                        {span.channelId, span.low, span.high});
    while (q.next()) {
        StoredMessage* message = span.byId.value(q.value(0).toString());
        if (!message)
            continue;
        const QString emoji = q.value(1).toString();
        auto group = std::find_if(message->reactions.begin(), message->reactions.end(),
                                  [&](const ReactionGroup& g) { return g.emoji == emoji; });
        // The first row for an emoji opens its group; later rows only add their user.
        if (group == message->reactions.end())
            message->reactions.append({emoji, {q.value(2).toString()}});
        else
            group->userIds.append(q.value(2).toString());
    }
}

std::optional<StoredMessage> MessageRepository::find(const QString& messageId) const {
    // There is no filter on is_deleted here, unlike in the two paging queries.
    const QList<StoredMessage> found = select(QStringLiteral("WHERE m.id = ?"), {}, {messageId});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<qint64> MessageRepository::seqIn(const QString& channelId, const QString& messageId) const {
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT seq FROM messages WHERE id = ? AND channel_id = ?"),
                                  {messageId, channelId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

MessageRun MessageRepository::olderThan(const QString& channelId, std::optional<qint64> beforeSeq,
                                        int limit) const {
    // Newest first to take the page, one extra to learn whether more exist; then turned around.
    MessageRun run;
    // With no beforeSeq the bound is the largest qint64, so the page starts at the newest message.
    // The strict comparison keeps the message at beforeSeq itself out of the page.
    run.messages = select(QStringLiteral("WHERE m.channel_id = ? AND m.seq < ? AND m.is_deleted = 0"),
                          QStringLiteral("ORDER BY m.seq DESC LIMIT ?"),
                          {channelId, beforeSeq.value_or(std::numeric_limits<qint64>::max()), limit + 1});
    run.more = run.messages.size() > limit;
    // The extra row must go before the list is turned around, while the oldest is still last. With
    // limit 2 and rows 9, 8, 7 this drops 7 and the reversal gives 8, 9; the other way round would
    // lose 9.
    if (run.more)
        run.messages.removeLast();
    std::reverse(run.messages.begin(), run.messages.end());
    return run;
}

MessageRun MessageRepository::newerThan(const QString& channelId, qint64 afterSeq, int limit) const {
    MessageRun run;
    // Already ascending, so no reversal is needed and the extra row is the one farthest from
    // afterSeq. After 5 with limit 2, rows 6, 7, 8 become 6, 7 with `more` set.
    run.messages = select(QStringLiteral("WHERE m.channel_id = ? AND m.seq > ? AND m.is_deleted = 0"),
                          QStringLiteral("ORDER BY m.seq LIMIT ?"), {channelId, afterSeq, limit + 1});
    run.more = run.messages.size() > limit;
    if (run.more)
        run.messages.removeLast();
    return run;
}

bool MessageRepository::insert(const NewMessage& message) {
    // Returning false from the lambda at the first failed statement is what keeps a message from
    // being stored with only part of its files.
    return m_database.transaction([&] {
        if (!m_database.run(
                QStringLiteral("INSERT INTO messages (id, channel_id, author_id, content, created_at, "
                               "reply_to_message_id, link_preview, suppress_link_preview) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {message.id, message.channelId, message.authorId, message.content, message.createdAtMs,
                 nullIfEmpty(message.replyToMessageId),
                 nullIfEmpty(message.linkPreview ? message.linkPreview->toStored() : QString()),
                 message.suppressLinkPreview}))
            return false;
        // The index becomes `position`, which attachAttachments sorts by, so the files come back
        // in the order they were sent.
        for (qsizetype i = 0; i < message.attachments.size(); ++i) {
            if (!m_database.run(QStringLiteral("INSERT INTO message_attachments (id, message_id, object_key, "
                                               "position, file_name) VALUES (?, ?, ?, ?, ?)"),
                                {newId(), message.id, message.attachments[i].objectKey, i,
                                 message.attachments[i].fileName}))
                return false;
        }
        return true;
    });
}

bool MessageRepository::isAttached(const QString& objectKey) const {
    return m_database
        .exec(QStringLiteral("SELECT 1 FROM message_attachments WHERE object_key = ?"), {objectKey})
        .next();
}

bool MessageRepository::insertMany(const QString& channelId, const QString& authorId, int count,
                                   const QString& prefix, qint64 createdAtMs, QStringList* ids) {
    return m_database.transaction([&] {
        // Prepared once and bound again for each row, which spares parsing the same statement
        // `count` times.
        QSqlQuery q = m_database.prepare(QStringLiteral(
            "INSERT INTO messages (id, channel_id, author_id, content, created_at) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 1; i <= count; ++i) {
            const QString id = newId();
            q.bindValue(0, id);
            q.bindValue(1, channelId);
            q.bindValue(2, authorId);
            q.bindValue(3, QStringLiteral("%1 %2").arg(prefix).arg(i));
            // All rows share one timestamp, so their order rests on `seq` and not on created_at.
            q.bindValue(4, createdAtMs);
            if (!q.exec())
                return false;
            // Filled while the rows go in, so the list is meaningful only when the call returns
            // true. Null is accepted when the caller does not need the ids.
            if (ids)
                ids->append(id);
        }
        return true;
    });
}

bool MessageRepository::edit(const MessageEdit& edit) {
    return m_database.transaction([&] {
        // The revision must be written before the update, because its SELECT copies the old
        // content from the row about to change. Editing "hi" to "hello" stores "hi" with the time
        // of this edit; an edit to the same text matches no row and stores no revision. The &&
        // chain stops at the first failure.
        return m_database.run(
                   QStringLiteral("INSERT INTO message_revisions (id, message_id, content, edited_at) "
                                  "SELECT ?, id, content, ? FROM messages WHERE id = ? AND content <> ?"),
                   {newId(), edit.editedAtMs, edit.messageId, edit.content}) &&
               m_database.run(QStringLiteral("UPDATE messages SET content = ?, edited_at = ? WHERE id = ?"),
                              {edit.content, edit.editedAtMs, edit.messageId}) &&
               (!edit.suppressLinkPreview ||
                m_database.run(QStringLiteral("UPDATE messages SET link_preview = NULL, "
                                              "suppress_link_preview = 1 WHERE id = ?"),
                               {edit.messageId}));
    });
}

QList<MessageRevision> MessageRepository::revisions(const QString& messageId) const {
    // rowid settles the order of edits made in the same millisecond, the later insert coming
    // first.
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT id, content, edited_at FROM message_revisions "
                                                 "WHERE message_id = ? ORDER BY edited_at DESC, rowid DESC"),
                                  {messageId});
    QList<MessageRevision> revisions;
    while (q.next())
        revisions.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong()});
    return revisions;
}

bool MessageRepository::markDeleted(const QString& messageId) {
    // Revisions go too, since they would otherwise keep the text that is being removed. Attachment
    // rows are left alone, so isAttached still answers true for the files of a deleted message.
    return m_database.transaction([&] {
        return m_database.run(QStringLiteral("DELETE FROM message_reactions WHERE message_id = ?"),
                              {messageId}) &&
               m_database.run(QStringLiteral("DELETE FROM message_revisions WHERE message_id = ?"),
                              {messageId}) &&
               m_database.run(QStringLiteral("UPDATE messages SET is_deleted = 1, content = '', "
                                             "pinned_at = NULL, link_preview = NULL WHERE id = ?"),
                              {messageId});
    });
}

QStringList MessageRepository::replyIds(const QString& messageId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "SELECT id FROM messages WHERE reply_to_message_id = ? AND is_deleted = 0 ORDER BY seq"),
        {messageId});
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

std::optional<bool> MessageRepository::addReaction(const QString& messageId, const QString& userId,
                                                   const QString& emoji, qint64 atMs) {
    // OR IGNORE skips a row that would break a uniqueness constraint without raising an error, so
    // such a repeat gives false and not a failure.
    QSqlQuery q = m_database.exec(
        QStringLiteral("INSERT OR IGNORE INTO message_reactions (message_id, user_id, emoji, created_at) "
                       "VALUES (?, ?, ?, ?)"),
        {messageId, userId, emoji, atMs});
    // A query that failed to run is not active. This has to be checked before the row count, or a
    // database error would pass for "nothing changed".
    if (!q.isActive())
        return std::nullopt;
    return q.numRowsAffected() > 0;
}

std::optional<bool> MessageRepository::removeReaction(const QString& messageId, const QString& userId,
                                                      const QString& emoji) {
    // Removing a reaction that is not there deletes no rows and gives false.
    QSqlQuery q = m_database.exec(
        QStringLiteral("DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?"),
        {messageId, userId, emoji});
    if (!q.isActive())
        return std::nullopt;
    return q.numRowsAffected() > 0;
}
