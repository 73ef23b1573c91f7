/*
 * Keeps the undelivered leaves as a single JSON array under one storage key. read() and write()
 * handle the whole list, so changing one entry means reading, editing and writing everything back.
 * parse() drops unusable entries one by one and keeps the rest in order.
 */
#include "voice/pending_leave_list.h"

#include "state/local_storage.h"
#include "state/storage_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin::pending_leave_list {

namespace {

bool isVoiceScope(const QString& scope) {
    return scope == QLatin1String("channel") || scope == QLatin1String("conversation");
}

bool isNonBlankString(const QJsonValue& value) {
    return value.isString() && !value.toString().trimmed().isEmpty();
}

} // namespace

QList<PendingLeave> parse(const QString& json) {
    // Malformed text or a root that is not an array yields an empty array, hence no leaves.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    QList<PendingLeave> leaves;
    for (const QJsonValue& value : doc.array()) {
        // An element that is not an object becomes an empty one and fails the scope check.
        const QJsonObject entry = value.toObject();
        const QString scope = entry.value(QLatin1String("scope")).toString();
        const QJsonValue roomId = entry.value(QLatin1String("roomId"));
        const QJsonValue userId = entry.value(QLatin1String("userId"));
        if (!isVoiceScope(scope) || !isNonBlankString(roomId))
            continue;
        // A user id that is there but unreadable could be anyone's: sending it with the signed-in
        // user's token could take him out of a room, so the entry is dropped.
        if (!userId.isUndefined() && !userId.isNull() && !isNonBlankString(userId))
            continue;
        // The room id is trimmed only for the blank test and kept as stored. An absent or null
        // user id becomes an empty string.
        leaves.append({scope, roomId.toString(), userId.toString()});
    }
    return leaves;
}

QString serialize(const QList<PendingLeave>& leaves) {
    QJsonArray array;
    for (const PendingLeave& leave : leaves) {
        QJsonObject entry{{QStringLiteral("scope"), leave.scope}, {QStringLiteral("roomId"), leave.roomId}};
        // Left out when empty, because parse() accepts a missing user id but drops the entry for a
        // blank one.
        if (!leave.userId.isEmpty())
            entry.insert(QStringLiteral("userId"), leave.userId);
        array.append(entry);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<PendingLeave> read(const LocalStorage& storage) {
    return parse(storage.getItem(storage_keys::voicePendingLeaves).value_or(QString()));
}

void write(LocalStorage& storage, const QList<PendingLeave>& leaves) {
    // An empty list removes the key, which read() treats the same as no leaves.
    if (leaves.isEmpty())
        storage.removeItem(storage_keys::voicePendingLeaves);
    else
        storage.setItem(storage_keys::voicePendingLeaves, serialize(leaves));
}

// The same room left by two users makes two different leaves, and an entry without a user matches
// only another without one.
bool sameLeave(const PendingLeave& a, const PendingLeave& b) {
    return a.scope == b.scope && a.roomId == b.roomId && a.userId == b.userId;
}

} // namespace zephrin::pending_leave_list
