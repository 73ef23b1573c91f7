/*
 * Turns a fixed table of seeded messages into demo's notifications, then adds one friend request.
 * Each table row goes through NotificationWriter, which looks the message up by its derived id,
 * checks that it still fits, settles the time and inserts the notification. A row that no longer
 * fits is skipped and counts as success, while a failed insert ends the run with false. The
 * messages and their reactions must already be in the database, because the text, channel and time
 * are read from them.
 */
#include "seed/demo_notifications.h"

#include "community/community_repository.h"
#include "db/database.h"
#include "messaging/message_repository.h"
#include "notifications/notification_repository.h"
#include "notifications/notification_service.h"
#include "seed/demo_community.h"
#include "seed/demo_messages.h"
#include "seed/demo_users.h"

#include <QSqlQuery>
#include <QUuid>

namespace {

// Times are in milliseconds, so kHour is 3,600,000.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

const QString kCommunity = QStringLiteral("Zephrin Community");

QString stableId(const QString& kind, const QString& name) {
    // Every id made here depends on this value; with another one, rows already written would no
    // longer match their keys.
    static const QUuid kNamespace(QStringLiteral("5c2e8f14-7b3a-5d69-8e1f-2a4b6c8d0e13"));
    // The kind goes in front of the name, as in "friendship:hana.sato/demo", so equal names of
    // different kinds still get different ids.
    return QUuid::createUuidV5(kNamespace, kind + u':' + name).toString(QUuid::WithoutBraces);
}

// A notification of demo's about one seeded message.
struct AboutMessage {
    // Must be unique in the table, since the notification's id is derived from it alone.
    const char* key;
    QString type;
    const char* actor; // user name
    QString server;
    QString channel;
    int index;
    // Counted from the notification's own time, not from now: 2 * kHour means read two hours after
    // the message was written.
    std::optional<qint64> readAfterMs; // nullopt: unread
    QString emoji = {};                // message_reacted
};

class NotificationWriter {
public:
    explicit NotificationWriter(Database& db)
        : m_db(db)
        , m_community(db)
        , m_messages(db)
        , m_notifications(db)
        , m_demo(demoUserId(QStringLiteral("demo"))) {}

    // Returns false only when the insert fails.
    bool about(const AboutMessage& seed) {
        const QString actor = demoUserId(QString::fromUtf8(seed.actor));
        const std::optional<StoredMessage> message =
            m_messages.find(demoMessageId(seed.server, seed.channel, seed.index));
        // A false here would fail the whole part and leave its marker unset, so a folder with
        // older messages would fail again at every start.
        if (!message || message->isDeleted || !fits(seed.type, *message, actor))
            return true;
        const bool reaction = seed.type == u"message_reacted";
        // A reaction comes later than the message it is on, so its own time is used; the other
        // types happen when the message is written.
        const std::optional<qint64> at =
            reaction ? reactedAt(message->id, actor, seed.emoji) : message->createdAtMs;
        if (!at)
            return true;
        const QString preview = messagePreview(m_community, demoServerId(seed.server), message->content);
        // The values are positional and must keep the field order of NewNotification.
        return write({demoNotificationId(QString::fromLatin1(seed.key)),
                      m_demo,
                      seed.type,
                      actor,
                      demoServerId(seed.server),
                      message->channelId,
                      message->id,
                      {},
                      {},
                      reaction ? reactionBody(seed.emoji, preview) : preview,
                      *at,
                      seed.readAfterMs ? std::optional<qint64>(*at + *seed.readAfterMs) : std::nullopt});
    }

    bool friendRequest(const QString& actorUsername, qint64 at) {
        NewNotification request;
        request.id = demoNotificationId(QStringLiteral("friend-request-hana"));
        request.userId = m_demo;
        request.type = QStringLiteral("friend_request_received");
        request.actorId = demoUserId(actorUsername);
        request.friendshipId = demoFriendshipId();
        request.createdAtMs = at;
        return write(request);
    }

private:
    // Whether the message is still the one the notification tells about.
    bool fits(const QString& type, const StoredMessage& message, const QString& actor) const {
        // Must come before the author check: here demo wrote the message and the actor only
        // reacted to it, while for the other types the actor is the author.
        if (type == u"message_reacted")
            return message.authorId == m_demo;
        if (message.authorId != actor)
            return false;
        if (type == u"reply_received")
            return message.replyTo && message.replyTo->authorId == m_demo;
        if (type == u"user_tagged")
            return message.content.contains("<@" + m_demo + ">");
        // Reached by role_tagged. The & tells a role mention from a user mention; which role it
        // names is not compared.
        return message.content.contains(QStringLiteral("<@&"));
    }

    std::optional<qint64> reactedAt(const QString& messageId, const QString& userId,
                                    const QString& emoji) const {
        QSqlQuery q =
            m_db.exec(QStringLiteral("SELECT created_at FROM message_reactions WHERE message_id = ? "
                                     "AND user_id = ? AND emoji = ?"),
                      {messageId, userId, emoji});
        // Without the reaction row there is no time to show, so about() skips the notification.
        if (!q.next())
            return std::nullopt;
        return q.value(0).toLongLong();
    }

    bool write(const NewNotification& notification) {
        return m_notifications.insert(notification).has_value();
    }

    Database& m_db;
    CommunityRepository m_community;
    MessageRepository m_messages;
    NotificationRepository m_notifications;
    QString m_demo;
};

} // namespace

QString demoNotificationId(const QString& key) {
    return stableId(QStringLiteral("notification"), key);
}

QString demoFriendshipId() {
    return stableId(QStringLiteral("friendship"), QStringLiteral("hana.sato/demo"));
}

bool seedDemoNotifications(Database& database, qint64 nowMs) {
    using M = DemoMessageMarks;
    // A row with {} after the position stays unread; the last two carry a delay and count as read.
    // The emoji must equal the stored reaction exactly, because reactedAt() compares it in SQL.
    const QList<AboutMessage> seeds{
        {"general-mention-jonas", "user_tagged", "jonas.berg", kCommunity, "general", M::kNewestMention, {}},
        {"general-mention-sofia", "user_tagged", "sofia.rossi", kCommunity, "general", M::kDemoMentioned, {}},
        {"critique-mention-elif",
         "user_tagged",
         "elif-demir",
         QStringLiteral("Design Studio"),
         "critique",
         M::kCritiqueWelcome,
         {}},
        {"lfg-reply-sofia",
         "reply_received",
         "sofia.rossi",
         QStringLiteral("Game Night"),
         "looking-for-group",
         M::kLookingForGroupReply,
         {}},
        {"general-reaction-kwame",
         "message_reacted",
         "kwame",
         kCommunity,
         "general",
         M::kLastRead,
         {},
         QStringLiteral("👋")},
        {"general-mention-ayse", "user_tagged", "ayse.yilmaz", kCommunity, "general", M::kWelcomeMention,
         2 * kHour},
        {"general-role-mention-priya", "role_tagged", "priya.nair", kCommunity, "general", M::kRoleMention,
         30 * kMinute},
    };
    NotificationWriter writer(database);
    for (const AboutMessage& seed : seeds) {
        if (!writer.about(seed))
            return false;
    }
    // The only time taken from nowMs; the others follow their messages or reactions.
    return writer.friendRequest(QStringLiteral("hana.sato"), nowMs - 3 * kHour);
}
