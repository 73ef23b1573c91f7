/*
 * Reads conversations and their members from the database and shapes them into JSON summaries.
 * Single lookups and the list both pass through readConversation(), which turns a result row into
 * a ConversationRow; summaryJson() then adds the members with a query of its own. Access control
 * rests on conversation_members: conversationOf() and summariesOf() are limited to a user, while
 * conversation(), memberIds() and summaryJson() do not check who is asking.
 */
#include "conversations/conversation_repository.h"

#include "core/timestamps.h"
#include "db/database.h"
#include "http/api_error.h"

#include <QSqlQuery>

namespace {
// The order is tied to readConversation(), which reads columns by index. summariesOf() spells out
// the same list with a table prefix, so a change here has to be made there too.
const QString kColumns = QStringLiteral("id, type, name, owner_id, created_at, updated_at");

// Expects the query to stand on a row, so next() must have returned true. Values fill
// ConversationRow in the order its fields are declared; swapping two string fields there would
// still compile and mix up the data.
ConversationRow readConversation(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(),   q.value(2).toString(),
            q.value(3).toString(), q.value(4).toLongLong(), q.value(5).toLongLong()};
}
} // namespace

namespace errors {
ApiError conversationNotFound() {
    return notFound(QStringLiteral("voice.conversation_not_found"),
                    QStringLiteral("The conversation could not be found."));
}
} // namespace errors

ConversationRepository::ConversationRepository(Database& database)
    : m_database(database) {}

std::optional<ConversationRow> ConversationRepository::conversation(const QString& conversationId) const {
    QSqlQuery q = m_database.exec(QStringLiteral("SELECT %1 FROM conversations WHERE id = ?").arg(kColumns),
                                  {conversationId});
    if (!q.next())
        return std::nullopt;
    return readConversation(q);
}

std::optional<ConversationRow> ConversationRepository::conversationOf(const QString& conversationId,
                                                                      const QString& userId) const {
    // Membership is settled before the row is read, so a stranger's request ends in the same
    // nullopt as an unknown id.
    if (!isMember(conversationId, userId))
        return std::nullopt;
    return conversation(conversationId);
}

bool ConversationRepository::isMember(const QString& conversationId, const QString& userId) const {
    // The existence of a row is the whole answer; the selected 1 is never read.
    return m_database
        .exec(QStringLiteral("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?"),
              {conversationId, userId})
        .next();
}

QStringList ConversationRepository::memberIds(const QString& conversationId) const {
    // user_id breaks ties, so members who joined at the same moment still come out in a stable
    // order.
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, "
            "user_id"),
        {conversationId});
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

QJsonArray ConversationRepository::summariesOf(const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "SELECT %1 FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id "
            "WHERE m.user_id = ? ORDER BY c.updated_at DESC, c.id")
            .arg(QStringLiteral("c.id, c.type, c.name, c.owner_id, c.created_at, c.updated_at")),
        {userId});
    // The list is read to its end before summaryJson() starts its own queries. Each row costs one
    // more query: 20 conversations take 21 in total.
    QList<ConversationRow> rows;
    while (q.next())
        rows.append(readConversation(q));
    QJsonArray summaries;
    for (const ConversationRow& row : rows)
        summaries.append(summaryJson(row));
    return summaries;
}

QJsonObject ConversationRepository::summaryJson(const ConversationRow& conversation) const {
    // The inner join leaves out a member whose id has no row in users.
    QSqlQuery q = m_database.exec(
        QStringLiteral(
            "SELECT u.id, u.username, u.display_name, u.avatar_url, u.status FROM conversation_members m "
            "JOIN users u ON u.id = m.user_id WHERE m.conversation_id = ? ORDER BY m.joined_at, u.id"),
        {conversation.id});
    QJsonArray members;
    while (q.next()) {
        const QString userId = q.value(0).toString();
        // A conversation without an owner has an empty ownerId, and the first test then makes
        // isOwner false for everyone in it.
        members.append(
            QJsonObject{{"userId", userId},
                        {"username", q.value(1).toString()},
                        {"displayName", q.value(2).toString()},
                        {"avatarUrl", nullableString(q.value(3).toString())},
                        {"status", q.value(4).toString()},
                        {"isOwner", !conversation.ownerId.isEmpty() && userId == conversation.ownerId}});
    }
    // A default QJsonValue is JSON null, so both last-message keys are present in the record with
    // a null value.
    return QJsonObject{{"id", conversation.id},
                       {"type", conversation.type},
                       {"name", nullableString(conversation.name)},
                       {"members", members},
                       {"lastMessage", QJsonValue()},
                       {"lastMessageAt", QJsonValue()},
                       {"updatedAt", isoTimestamp(conversation.updatedAtMs)}};
}
