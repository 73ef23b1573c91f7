/*
 * Fills the conversations and conversation_members tables from a fixed list of specs. For each
 * spec it writes the conversation row first and then one row per member, so the member rows refer
 * to a conversation that is already there. Ids are computed from keys, and every time is counted
 * back from the caller's nowMs.
 */
#include "seed/demo_conversations.h"

#include "db/database.h"
#include "seed/demo_users.h"

#include <QStringList>
#include <QUuid>

namespace {
struct ConversationSpec {
    QString key;
    QString type;
    QString name;  // empty: none
    QString owner; // empty: none
    QStringList members;
    qint64 ageMs;
};

// A QVariant built from a type alone is null and binds as SQL NULL, whereas an empty QString would
// be stored as text.
QVariant nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}
} // namespace

// A version 5 UUID is a hash of namespace and name, so "group" gives the same id on each run.
// Changing the namespace or the prefix changes all conversation ids.
QString demoConversationId(const QString& key) {
    static const QUuid kNamespace(QStringLiteral("9a4e6c21-5d8b-5f37-b2c4-7e1a3d9f6b08"));
    return QUuid::createUuidV5(kNamespace, QStringLiteral("conversation:") + key)
        .toString(QUuid::WithoutBraces);
}

bool seedDemoConversations(Database& database, qint64 nowMs) {
    const qint64 day = 86'400'000;
    const QList<ConversationSpec> conversations{
        {"direct", "direct", {}, {}, {"demo", "ayse.yilmaz"}, 12 * day},
        {"group", "group", "Release crew", "demo", {"demo", "jonas.berg", "priya.nair", "mateo"}, 5 * day}};
    for (const ConversationSpec& spec : conversations) {
        const QString id = demoConversationId(spec.key);
        const qint64 createdAt = nowMs - spec.ageMs;
        if (!database.run(QStringLiteral("INSERT INTO conversations (id, type, name, owner_id, created_at, "
                                         "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                          {id, spec.type, nullIfEmpty(spec.name),
                           spec.owner.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                : QVariant(demoUserId(spec.owner)),
                           createdAt, createdAt}))
            return false;
        // Members join one millisecond apart, in list order, so sorting by joined_at reproduces
        // the list.
        qint64 joinedAt = createdAt;
        for (const QString& member : spec.members) {
            if (!database.run(QStringLiteral("INSERT INTO conversation_members (conversation_id, user_id, "
                                             "joined_at) VALUES (?, ?, ?)"),
                              {id, demoUserId(member), joinedAt++}))
                return false;
        }
    }
    return true;
}
