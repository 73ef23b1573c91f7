/*
 * Stores and reads voice presence in the table voice_participants. A row written here carries
 * either a channel id or a conversation id, with the other column null, and reading relies on that
 * to tell the two scopes apart. The participant lists join the users table, so names and avatars
 * are the current ones and not copies from the time of joining.
 */
#include "voice/voice_presence_repository.h"

#include "core/timestamps.h"
#include "db/database.h"

#include <QJsonObject>
#include <QSqlQuery>

namespace {
// Reads user id, display name and avatar from columns `first` to `first + 2`.
QJsonObject participantJson(const QSqlQuery& q, int first) {
    return QJsonObject{{"userId", q.value(first).toString()},
                       {"displayName", q.value(first + 1).toString()},
                       {"avatarUrl", nullableString(q.value(first + 2).toString())}};
}

// The null keeps its string type; an empty string in its place would not count as null when roomOf
// tests the column.
QVariant nullableId(const QString& id) {
    return id.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(id);
}
} // namespace

VoicePresenceRepository::VoicePresenceRepository(Database& database)
    : m_database(database) {}

std::optional<VoiceRoom> VoicePresenceRepository::roomOf(const QString& userId) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT channel_id, conversation_id FROM voice_participants WHERE user_id = ?"),
        {userId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).isNull() ? VoiceRoom::conversation(q.value(1).toString())
                               : VoiceRoom::channel(q.value(0).toString());
}

// Replacing relies on user_id being unique in the table. The new row also brings a new joined_at,
// so someone who changes rooms goes to the end of the new room's list.
bool VoicePresenceRepository::place(const QString& userId, const VoiceRoom& room, qint64 nowMs) {
    return m_database.run(
        QStringLiteral("INSERT OR REPLACE INTO voice_participants (user_id, channel_id, conversation_id, "
                       "joined_at) VALUES (?, ?, ?, ?)"),
        {userId, nullableId(room.isChannel() ? room.id : QString()),
         nullableId(room.isChannel() ? QString() : room.id), nowMs});
}

bool VoicePresenceRepository::remove(const QString& userId) {
    return m_database.run(QStringLiteral("DELETE FROM voice_participants WHERE user_id = ?"), {userId});
}

QJsonArray VoicePresenceRepository::participantsJson(const VoiceRoom& room) const {
    // A column name cannot be bound as a parameter, so it is put into the text from these two
    // literals; the id itself is bound.
    const QString column =
        room.isChannel() ? QStringLiteral("channel_id") : QStringLiteral("conversation_id");
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT u.id, u.display_name, u.avatar_url FROM voice_participants v "
                       "JOIN users u ON u.id = v.user_id WHERE v.%1 = ? ORDER BY v.joined_at, u.id")
            .arg(column),
        {room.id});
    QJsonArray participants;
    while (q.next())
        participants.append(participantJson(q, 0));
    return participants;
}

QHash<QString, QJsonArray> VoicePresenceRepository::channelParticipantsJson(const QString& serverId) const {
    // The join on channels drops conversation calls, whose channel_id is null. Rows come in
    // joining order across the whole server, so appending them one by one leaves each channel's
    // list in that order too.
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT v.channel_id, u.id, u.display_name, u.avatar_url FROM voice_participants v "
                       "JOIN channels c ON c.id = v.channel_id JOIN users u ON u.id = v.user_id "
                       "WHERE c.server_id = ? ORDER BY v.joined_at, u.id"),
        {serverId});
    QHash<QString, QJsonArray> byChannel;
    while (q.next())
        byChannel[q.value(0).toString()].append(participantJson(q, 1));
    return byChannel;
}
