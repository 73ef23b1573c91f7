/*
 * Drives one service process, started once on a temporary data directory with the demo seed,
 * through HTTP requests and hub connections made as different demo users. A typical test posts a
 * message through the test controls, then reads the effect back as the target: the notification
 * list, the counts and the recorded hub events. The tests share that process and its data, so
 * notifications pile up from one to the next; expectations are therefore tied to a fresh message
 * id, to a difference in counts, or to a state the test sets first. Delivery cases put changed
 * preferences back before checking who was told.
 */
#include "db/database.h"
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "seed/demo_community.h"
#include "seed/demo_messages.h"
#include "seed/demo_notifications.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace serviceTest;

namespace {
// These names are lookup keys for the demo id helpers, and kCommunity is also compared with the
// serverName of a notification, so they have to be spelled as in the seed.
const QString kCommunity = QStringLiteral("Zephrin Community");
const QString kGameNight = QStringLiteral("Game Night");
const QString kDesignStudio = QStringLiteral("Design Studio");

// The server is part of the key because channel names repeat: both Zephrin Community and Game
// Night have a "general".
QString channel(const QString& server, const QString& name) {
    return demoChannelId(server, name);
}

// Builds the token a message carries in its raw content. Notifications show the display name in
// its place, which is why the tests look for this token in message content and for its absence in
// notification bodies.
QString mention(const QString& username) {
    return "<@" + demoUserId(username) + ">";
}

// Differs from a user mention by the ampersand alone, so the two must not be swapped: the id
// inside is a role's.
QString roleMention(const QString& server, const QString& role) {
    return "<@&" + demoRoleId(server, role) + ">";
}

// A negative offset gives a moment already past, which is how the ended mute is made:
// isoIn(-3600000) is one hour ago. Data rows are built before the first of them runs, so offsets
// need a wide margin over the run time of the test.
QString isoIn(qint64 ms) {
    return QDateTime::currentDateTimeUtc().addMSecs(ms).toString(Qt::ISODateWithMs);
}

// Channel tag counts as a map, for comparing regardless of order.
QHash<QString, int> tagMap(const QJsonArray& counts) {
    QHash<QString, int> map;
    // A channel listed twice would keep its last count, since insert replaces the value of an
    // existing key.
    for (const QJsonValue& entry : counts)
        map.insert(entry["channelId"].toString(), entry["count"].toInt());
    return map;
}

// A change to make before a case and to take back after it.
struct Setup {
    QString path; // empty: none
    // Sent with PUT to the path before the case; undo goes to the same path afterwards and
    // restores the default.
    QJsonObject body;
    QJsonObject undo;
};
} // namespace

// Lets Setup travel through the QVariant storage behind addColumn and QFETCH. The macro
// specializes a Qt template, so it has to stand at global scope, after the unnamed namespace has
// closed.
Q_DECLARE_METATYPE(Setup)

// Notifications end to end: who is told about mentions, replies and reactions (and who is not),
// the hub events that tell them, reading and counting, the preference endpoints, and the demo
// seed's notifications.
class TestNotifications : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the declaration order matters: the sessions go
    // before the client they were built on, and the service object goes before the directory
    // holding its data is removed.
    QTemporaryDir m_dataDir;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    std::unique_ptr<DemoSessions> m_sessions;

    // Valid once initTestCase has created the client; the same holds for the sessions and the
    // service used by the helpers below.
    TestHttpClient& client() { return *m_client; }
    TestHeaders as(const QString& username) { return m_sessions->as(username); }

    // Opens a new connection at each call and hands it to the caller. A test that wants to see an
    // event must call this before the action that causes it, and keeps the connection in a local
    // variable so that its recorded events belong to that test alone.
    std::unique_ptr<HubTestClient> hubFor(const QString& username) {
        return openDemoHub(m_service->baseUrl(), *m_sessions, username);
    }

    // Returns the id of the new message, or an empty string if the reply has none. Tests that
    // expect no notification should check for the empty string first, because looking up a message
    // that was never posted could also find nothing.
    QString postAs(const QString& username, const QString& channelId, const QString& content,
                   const QString& replyTo = {}) {
        return postThroughTestControls(client(), username, channelId, content, replyTo)["id"].toString();
    }

    // A failed request is only logged here: QVERIFY returns without a value and cannot be used in
    // a function that returns one. The caller's own comparison then fails, with the service's
    // reply just above it in the log.
    QJsonArray notificationsOf(const QString& username) {
        const TestHttpReply reply = client().get("/api/notifications", as(username));
        if (reply.status != 200)
            qWarning("notifications of %s: %s", qPrintable(username), reply.describe().constData());
        return reply.jsonArray();
    }

    // The user's notifications about one message.
    QList<QJsonObject> about(const QString& username, const QString& messageId) {
        // Keeps the order of the list, newest first, so first() is the latest notification about
        // the message. Friend requests have no messageId and do not match a real id.
        QList<QJsonObject> found;
        for (const QJsonValue& n : notificationsOf(username)) {
            if (n["messageId"].toString() == messageId)
                found.append(n.toObject());
        }
        return found;
    }

    // Gives -1 on failure, so that a broken request cannot pass for a user with nothing unread.
    int unreadCount(const QString& username) {
        const TestHttpReply reply = client().get("/api/notifications/unread-count", as(username));
        return reply.status == 200 ? reply.json()["unreadCount"].toInt() : -1;
    }

    // Returns a map holding just the channels the service listed. A channel without unread tags is
    // expected to be absent, not present with a zero, since whole maps are compared.
    QHash<QString, int> tagCounts(const QString& username) {
        return tagMap(client().get("/api/notifications/channel-tag-counts", as(username)).jsonArray());
    }

    // Serializes an object, so it suits well-formed bodies; tests of malformed ones call send
    // directly with raw bytes.
    TestHttpReply put(const QString& path, const QJsonObject& body, const QString& username) {
        return client().send("PUT", path, json(body), as(username));
    }

    // Takes raw bytes instead of an object so that the validation cases can send an empty body, a
    // list or text that is not JSON.
    TestHttpReply markRead(const QByteArray& body, const QString& username) {
        return client().send("POST", "/api/notifications/read", body, as(username));
    }

    // Used twice per case, with setup.body before the message and setup.undo after it. A default
    // Setup has an empty path and does nothing. A refusal is only logged, and then shows up as a
    // wrong delivery result.
    void apply(const Setup& setup, const QJsonObject& body, const QString& username) {
        if (setup.path.isEmpty())
            return;
        const TestHttpReply reply = put(setup.path, body, username);
        if (reply.status != 200)
            qWarning("setting %s: %s", qPrintable(setup.path), reply.describe().constData());
    }

private slots:
    // The order is fixed by what each step needs: the directory for the service, the running
    // service for the client's base URL, the client for the sessions. If a check fails here, Qt
    // Test skips the test functions, so they can use the pointers without testing them.
    void initTestCase() {
        QVERIFY(m_dataDir.isValid());
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"},
                                                          m_dataDir.path());
        // Game Night's Squad may not be mentioned.
        QString error;
        QVERIFY2(startPreparedDemo(
                     *m_service,
                     [](Database& db) {
                         // The case "role that may not be mentioned" depends on this change. The
                         // role is altered in the database while the demo is being prepared, ahead
                         // of the first request.
                         return db.run("UPDATE roles SET mentionable = 0 WHERE id = ?",
                                       {demoRoleId(kGameNight, "Squad")});
                     },
                     &error),
                 qPrintable(error));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
    }

    // First, before any test adds to demo's notifications.
    void theDemoSeedGivesDemoNotificationsOfEveryAge() {
        const QJsonArray list = notificationsOf("demo");
        // Six of the eight are unread; the two read ones are a user tag and a role tag. The
        // channel counts add up to 2 + 1 = 3, the number of unread user tags, so the unread reply,
        // reaction and friend request count towards the six but not towards the tags.
        QCOMPARE(list.size(), 8);
        QCOMPARE(unreadCount("demo"), 6);
        QCOMPARE(tagCounts("demo"), (QHash<QString, int>{{channel(kCommunity, "general"), 2},
                                                         {channel(kDesignStudio, "critique"), 1}}));

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 hour = 3'600'000;
        QHash<QString, int> types;
        QHash<QString, int> ages; // minutes, hours, days, weeks
        // Sorts after any timestamp with an earlier four-digit year, so the first comparison
        // passes. Comparing the texts is the same as comparing the times, because they share one
        // ISO format from year down to milliseconds.
        QString previous = QStringLiteral("9999");
        for (const QJsonValue& value : list) {
            const QJsonObject n = value.toObject();
            // The key joins type and state, so a read user tag is counted under "user_tagged read"
            // and an unread one under "user_tagged".
            ++types[n["type"].toString() + (n["isRead"].toBool() ? " read" : "")];
            const QString createdAt = n["createdAt"].toString();
            QVERIFY2(createdAt <= previous, "newest first");
            previous = createdAt;
            // Each age falls into the first limit it is below. At 90 minutes it is 5,400,000 ms,
            // not below one hour but below 24, so it counts as "hours"; three days miss both and
            // count as "days".
            const qint64 age = now - QDateTime::fromString(createdAt, Qt::ISODateWithMs).toMSecsSinceEpoch();
            ++ages[age < hour            ? "minutes"
                   : age < 24 * hour     ? "hours"
                   : age < 7 * 24 * hour ? "days"
                                         : "weeks"];
            // The flag and the time must agree: readAt is text for a read notification and not for
            // an unread one.
            QCOMPARE(n["isRead"].toBool(), n["readAt"].isString());
            QCOMPARE(n["actor"]["userId"].toString().size(), 36);
            QVERIFY(!n["actor"]["displayName"].toString().isEmpty());

            // A friend request concerns a person and not a message, so its place fields must all
            // be null. The loop moves on here because the message lookup below would have no
            // channel or message id to use.
            if (n["type"] == QStringLiteral("friend_request_received")) {
                QCOMPARE(n["id"].toString(), demoNotificationId("friend-request-hana"));
                QCOMPARE(n["friendshipId"].toString(), demoFriendshipId());
                QCOMPARE(n["actor"]["userId"].toString(), demoUserId("hana.sato"));
                for (const char* none :
                     {"serverId", "serverName", "channelId", "channelName", "messageId", "body"})
                    QVERIFY2(n[none].isNull(), none);
                continue;
            }
            // The rest points at a real message of a channel demo may read, named as it is.
            QVERIFY(n["friendshipId"].isNull());
            // With nothing asked for before or after, the context holds the message itself, which
            // is why messages[0] is the right one. Asking as demo makes the 200 prove two things:
            // the message exists and demo may read it.
            const QString path = messagesPath(n["channelId"].toString()) + "/" + n["messageId"].toString() +
                                 "/context?before=0&after=0";
            const TestHttpReply context = client().get(path, as("demo"));
            QVERIFY2(context.status == 200, context.describe());
            const QJsonObject message = context.json()["messages"][0].toObject();
            QVERIFY(!n["serverName"].toString().isEmpty());
            QVERIFY(!n["channelName"].toString().isEmpty());
            const QString type = n["type"].toString();
            // For a reaction the actor is the person who reacted, while the message is demo's own,
            // and the notification is younger than the message. For the other types the actor
            // wrote the message and both carry the same time.
            if (type == "message_reacted") {
                QCOMPARE(message["authorId"].toString(), demoUserId("demo"));
                QVERIFY(n["body"].toString().startsWith(QStringLiteral("👋 ")));
            } else {
                QCOMPARE(message["authorId"].toString(), n["actor"]["userId"].toString());
                QCOMPARE(n["createdAt"], message["createdAt"]);
                QVERIFY2(!n["body"].toString().contains("<@"), "mention tokens read as names");
            }
            // The raw message still holds the token, although the notification's body shows a name
            // instead.
            if (type == "user_tagged")
                QVERIFY(message["content"].toString().contains(mention("demo")));
            if (type == "reply_received")
                QCOMPARE(message["replyTo"]["authorId"].toString(), demoUserId("demo"));
        }
        // Comparing the whole map also catches a type nobody expected, which separate lookups
        // would miss.
        QCOMPARE(types, (QHash<QString, int>{{"user_tagged", 3},
                                             {"user_tagged read", 1},
                                             {"role_tagged read", 1},
                                             {"reply_received", 1},
                                             {"message_reacted", 1},
                                             {"friend_request_received", 1}}));
        // A missing age reads as 0 from the hash and fails with its own name as the message.
        for (const char* age : {"minutes", "hours", "days", "weeks"})
            QVERIFY2(ages.value(age) > 0, age);
    }

    void aMentionIsToldToItsTargetAlone() {
        const QString showcase = channel(kCommunity, "showcase");
        // All three connect before the message is posted, so that silence on the bystander's and
        // the author's side means something.
        auto target = hubFor("jonas.berg");
        auto bystander = hubFor("mateo");
        auto author = hubFor("ayse.yilmaz");
        const TestHttpReply posted = client().post(
            "/api/_test/channels/" + showcase + "/messages",
            {{"authorUsername", "ayse.yilmaz"}, {"content", mention("jonas.berg") + "  have a\nlook"}});
        QVERIFY2(posted.status == 201, posted.describe());
        const QString messageId = posted.json()["id"].toString();

        // Waits for both events before looking at the recorded ones; the counts come second and
        // might still be on their way when the notification arrives.
        QVERIFY(target->waitFor("NotificationCreated", "messageId", messageId));
        QVERIFY(target->waitForCount("NotificationCountsUpdated", 1));
        const QJsonObject created = target->payloads("NotificationCreated").last();
        // Compares the complete object, so a field added, dropped or renamed fails here. The id is
        // copied from the payload because it cannot be known beforehand. The body shows how text
        // is shortened: the token becomes the display name, and the double space and the line
        // break each become one space.
        QCOMPARE(created, (QJsonObject{{"id", created["id"].toString()},
                                       {"type", "user_tagged"},
                                       {"friendshipId", QJsonValue()},
                                       {"serverId", demoServerId(kCommunity)},
                                       {"serverName", kCommunity},
                                       {"channelId", showcase},
                                       {"channelName", "showcase"},
                                       {"messageId", messageId},
                                       {"conversationId", QJsonValue()},
                                       {"conversationName", QJsonValue()},
                                       {"conversationMessageId", QJsonValue()},
                                       {"actor", QJsonObject{{"userId", demoUserId("ayse.yilmaz")},
                                                             {"displayName", QStringLiteral("Ayşe Yılmaz")},
                                                             {"avatarUrl", QJsonValue()}}},
                                       {"title", QJsonValue()},
                                       {"body", "@Jonas Berg have a look"},
                                       {"isRead", false},
                                       {"createdAt", posted.json()["createdAt"]},
                                       {"readAt", QJsonValue()}}));
        // The notification first, then the counts that include it.
        QStringList order;
        for (const HubTestClient::Event& event : target->events())
            order.append(event.name);
        QCOMPARE(order, (QStringList{"NotificationCreated", "NotificationCountsUpdated"}));
        const QJsonObject counts = target->payloads("NotificationCountsUpdated").last();
        // The event has to carry the same numbers as the endpoints, so a client may take its
        // counts from either.
        QCOMPARE(counts["unreadCount"].toInt(), unreadCount("jonas.berg"));
        QCOMPARE(tagMap(counts["channelTagCounts"].toArray()), tagCounts("jonas.berg"));
        // Relies on jonas.berg having no other unread tag in #showcase at this point, so a new
        // test placed earlier must not leave one.
        QCOMPARE(tagCounts("jonas.berg").value(showcase), 1);
        // The pushed notification and the newest entry of the list are the same object, field for
        // field.
        QCOMPARE(notificationsOf("jonas.berg").first().toObject(), created);

        // Each connection hears its frames in order: once a later notification has reached the
        // others, one for the first message would have too.
        const QString later =
            postAs("kwame", showcase, mention("mateo") + " " + mention("ayse.yilmaz") + " ok");
        // A notification for the first message would make the size 2 here. kwame writes the later
        // message because mentioning oneself tells nothing, and both listeners have to be told
        // about it.
        for (HubTestClient* hub : {bystander.get(), author.get()}) {
            QVERIFY(hub->waitFor("NotificationCreated", "messageId", later));
            QCOMPARE(hub->payloads("NotificationCreated").size(), 1);
            QCOMPARE(hub->payloads("NotificationCountsUpdated").size(), 1);
        }
        QVERIFY(about("ayse.yilmaz", messageId).isEmpty());
        QVERIFY(about("mateo", messageId).isEmpty());
    }

    // However many ways a message names someone, they get one notification, of the most
    // specific kind they still allow.
    void oneNotificationPerPersonAndMessage_data() {
        // The columns describe one message by noor.haddad to sofia.rossi. The flags add the ways
        // she can be reached beyond the text: as the author of the quoted message, and with or
        // without her mentions allowed.
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("replyToTarget");
        QTest::addColumn<bool>("mentionsOff");
        QTest::addColumn<QString>("expected"); // empty: none

        const QString target = mention("sofia.rossi");
        const QString members = roleMention(kCommunity, "Member");
        QTest::newRow("reply") << "sure" << true << false << "reply_received";
        QTest::newRow("reply that mentions") << target + " sure" << true << false << "user_tagged";
        QTest::newRow("mentioned twice") << target + " " + target << false << false << "user_tagged";
        // The direct mention wins although the role comes first in the text, so the order of the
        // tokens does not decide.
        QTest::newRow("by name and by role") << members + " and " + target << false << false << "user_tagged";
        QTest::newRow("by role") << members + " meeting at ten" << false << false << "role_tagged";
        // With mentions off the tag is dropped but the reply is not, so she still gets one
        // notification, of the next kind that applies.
        QTest::newRow("reply that mentions, mentions off")
            << target + " sure" << true << true << "reply_received";
        // A role tag is held back by the same setting, and with no reply to fall back on nothing
        // is left to tell.
        QTest::newRow("by role, mentions off") << members + " meeting" << false << true << "";
    }

    void oneNotificationPerPersonAndMessage() {
        QFETCH(QString, content);
        QFETCH(bool, replyToTarget);
        QFETCH(bool, mentionsOff);
        QFETCH(QString, expected);
        const QString showcase = channel(kCommunity, "showcase");
        const QString mentions = "/api/servers/" + demoServerId(kCommunity) + "/membership/mentions";
        // An empty id makes the later post an ordinary message. Otherwise sofia.rossi first writes
        // the message being answered, which makes her the one a reply is told to.
        const QString quoted =
            replyToTarget ? postAs("sofia.rossi", showcase, "who reviews this?") : QString();
        // The setting is off only while the message is posted and is switched back before the
        // checks, since the later rows use the same member.
        if (mentionsOff)
            QCOMPARE(put(mentions, {{"mentionsEnabled", false}}, "sofia.rossi").status, 200);
        const QString messageId = postAs("noor.haddad", showcase, content, quoted);
        if (mentionsOff)
            QCOMPARE(put(mentions, {{"mentionsEnabled", true}}, "sofia.rossi").status, 200);

        // Looks at this message alone, so what earlier rows left behind does not count.
        const QList<QJsonObject> found = about("sofia.rossi", messageId);
        QCOMPARE(found.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty()) {
            QCOMPARE(found.first()["type"].toString(), expected);
            QCOMPARE(found.constFirst().value("actor")["userId"].toString(), demoUserId("noor.haddad"));
        }
    }

    // Both lists are given per row because a role mention can go wrong in two ways: missing
    // someone who should hear it, or reaching someone who should not.
    void roleMentionsReachMentionableRolesOnly_data() {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QString>("roleId");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("notTold");

        // The baseline for the rows below. The author is among those not told.
        QTest::newRow("mentionable role")
            << "admin" << channel(kCommunity, "showcase") << demoRoleId(kCommunity, "Member")
            << QStringList{"jonas.berg", "mateo", "noor.haddad"}
            << QStringList{"admin", "demo", "hana.sato", "kwame"};
        QTest::newRow("role that may not be mentioned")
            << "mehmet_kaya" << channel(kGameNight, "general") << demoRoleId(kGameNight, "Squad")
            << QStringList{} << QStringList{"sofia.rossi", "mateo", "kwame"};
        // The role is the one that reaches people in the first row, but the message stands in Game
        // Night, so the token names nobody there.
        QTest::newRow("another server's role")
            << "mehmet_kaya" << channel(kGameNight, "general") << demoRoleId(kCommunity, "Member")
            << QStringList{} << QStringList{"jonas.berg", "sofia.rossi", "mateo"};
        // The default role written as an ordinary role token must not become a way to notify the
        // whole server.
        QTest::newRow("the default role")
            << "admin" << channel(kCommunity, "showcase") << demoRoleId(kCommunity, "@everyone")
            << QStringList{} << QStringList{"hana.sato", "kwame"};
        // Only moderators may view #moderators.
        QTest::newRow("members who may not view the channel")
            << "liam_oconnor" << channel(kCommunity, "moderators") << demoRoleId(kCommunity, "Member")
            << QStringList{} << QStringList{"jonas.berg", "mateo", "noor.haddad"};
    }

    void roleMentionsReachMentionableRolesOnly() {
        QFETCH(QString, author);
        QFETCH(QString, channelId);
        QFETCH(QString, roleId);
        QFETCH(QStringList, told);
        QFETCH(QStringList, notTold);
        // The column already holds the id, so the token is built here and not by roleMention,
        // which looks a role up by name.
        const QString messageId = postAs(author, channelId, "<@&" + roleId + "> heads up");
        // Without this check a failed post would give an empty id, and the rows where nobody is
        // told could pass without a message.
        QVERIFY(!messageId.isEmpty());
        for (const QString& username : told) {
            const QList<QJsonObject> found = about(username, messageId);
            QVERIFY2(found.size() == 1, qPrintable(username));
            QCOMPARE(found.first()["type"].toString(), QStringLiteral("role_tagged"));
        }
        for (const QString& username : notTold)
            QVERIFY2(about(username, messageId).isEmpty(), qPrintable(username));
    }

    void whoIsToldAboutAMention_data() {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<Setup>("setup"); // made by the target
        QTest::addColumn<bool>("told");

        const QString showcase = channel(kCommunity, "showcase");
        const QString showcasePath = "/api/channels/" + showcase;
        // The lambda captures by reference, which is fine because it is called only while the rows
        // are being built; the Setup it returns holds its own strings.
        const auto level = [&](const QString& name) {
            return Setup{
                showcasePath + "/notification-preference", {{"level", name}}, {{"level", "Default"}}};
        };
        // A null time lifts the mute, so the undo works for a running mute and an ended one alike.
        const auto muted = [](const QString& channelId, qint64 forMs) {
            return Setup{"/api/channels/" + channelId + "/mute",
                         {{"mutedUntil", isoIn(forMs)}},
                         {{"mutedUntil", QJsonValue()}}};
        };
        // Applies to the target's membership in one server, hence the two rows that switch it off
        // here and in another server.
        const auto mentionsOff = [](const QString& server) {
            return Setup{"/api/servers/" + demoServerId(server) + "/membership/mentions",
                         {{"mentionsEnabled", false}},
                         {{"mentionsEnabled", true}}};
        };
        const qint64 hour = 3'600'000;
        QTest::newRow("plain") << "kwame"
                               << "hana.sato" << showcase << Setup{} << true;
        // Author and target are the same, and no setting is needed to keep the message quiet.
        QTest::newRow("oneself") << "hana.sato"
                                 << "hana.sato" << showcase << Setup{} << false;
        QTest::newRow("muted for an hour") << "kwame"
                                           << "hana.sato" << showcase << muted(showcase, hour) << false;
        // The mute is stored with an end one hour ago. It must be accepted and yet have no effect,
        // which shows that the end time is compared with the present.
        QTest::newRow("mute ended") << "kwame"
                                    << "hana.sato" << showcase << muted(showcase, -hour) << true;
        // Counterpart of the muted row: the same mute on #help must leave #showcase alone.
        QTest::newRow("another channel muted")
            << "kwame"
            << "hana.sato" << showcase << muted(channel(kCommunity, "help"), hour) << true;
        QTest::newRow("level Nothing") << "kwame"
                                       << "hana.sato" << showcase << level("Nothing") << false;
        // The messages in these cases are mentions, so this level lets them through just as
        // AllMessages does.
        QTest::newRow("level MentionsOnly") << "kwame"
                                            << "hana.sato" << showcase << level("MentionsOnly") << true;
        QTest::newRow("level AllMessages") << "kwame"
                                           << "hana.sato" << showcase << level("AllMessages") << true;
        QTest::newRow("mentions off here") << "kwame"
                                           << "hana.sato" << showcase << mentionsOff(kCommunity) << false;
        QTest::newRow("mentions off in another server")
            << "kwame"
            << "hana.sato" << showcase << mentionsOff(kGameNight) << true;
        // Naming someone must not reveal a message in a channel they cannot open.
        QTest::newRow("channel the target may not view")
            << "admin"
            << "jonas.berg" << channel(kCommunity, "moderators") << Setup{} << false;
        QTest::newRow("not in the server")
            << "mehmet_kaya"
            << "noor.haddad" << channel(kGameNight, "general") << Setup{} << false;
    }

    void whoIsToldAboutAMention() {
        QFETCH(QString, author);
        QFETCH(QString, target);
        QFETCH(QString, channelId);
        QFETCH(Setup, setup);
        QFETCH(bool, told);
        // The order matters. The setting is in force when the message is posted, and is undone
        // before the first check, because a failing check leaves the function and would carry the
        // setting into the next row.
        apply(setup, setup.body, target);
        const int unreadBefore = unreadCount(target);
        const QString messageId = postAs(author, channelId, mention(target) + " ping");
        apply(setup, setup.undo, target);
        QVERIFY(!messageId.isEmpty());
        QCOMPARE(about(target, messageId).size(), told ? 1 : 0);
        // Uses the difference and not a fixed number, since most rows share hana.sato and each
        // delivered ping stays unread. A user with 4 unread must have 5 if told and still 4 if
        // not.
        QCOMPARE(unreadCount(target), unreadBefore + (told ? 1 : 0));
    }

    void aReactionIsToldToTheAuthorOncePerPerson() {
        const QString showcase = channel(kCommunity, "showcase");
        const QString messageId = postAs("liam_oconnor", showcase, "New rules are up");
        const QString path = messagesPath(showcase) + "/" + messageId + "/reactions/me";
        // Adding and taking back use the same path and differ only in the method; the emoji
        // travels in the body both times.
        const auto react = [&](const QByteArray& method, const QString& emoji, const QString& username) {
            const TestHttpReply reply =
                client().send(method, path, json({{"unicodeEmoji", emoji}}), as(username));
            QVERIFY2(reply.status == 200, reply.describe());
        };
        // Connected after the message exists but before the first reaction, so the notifications
        // it records about this message come from reactions.
        auto author = hubFor("liam_oconnor");

        react("PUT", "👍", "demo");
        QVERIFY(author->waitFor("NotificationCreated", "messageId", messageId));
        QList<QJsonObject> found = about("liam_oconnor", messageId);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first()["type"].toString(), QStringLiteral("message_reacted"));
        QCOMPARE(found.constFirst().value("actor")["userId"].toString(), demoUserId("demo"));
        // The body is the emoji, a space and the text of the message, so the author can tell which
        // message it was.
        QCOMPARE(found.first()["body"].toString(), QStringLiteral("👍 New rules are up"));
        QCOMPARE(author->payloads("NotificationCreated").last(), found.first());

        // Another emoji, or the same taken back and given again, tells nothing new; the author's
        // own reaction tells nothing; someone else's does.
        react("PUT", "🎉", "demo");
        react("DELETE", "👍", "demo");
        react("PUT", "👍", "demo");
        react("PUT", "👍", "liam_oconnor");
        // Five requests so far, and still one notification: the key is the person and the message,
        // not the emoji, and taking a reaction back does not open the way for a second one.
        QCOMPARE(about("liam_oconnor", messageId).size(), 1);
        react("PUT", "👍", "ayse.yilmaz");
        found = about("liam_oconnor", messageId);
        QCOMPARE(found.size(), 2);
        // The newest comes first, so the second person's notification has moved ahead of demo's.
        QCOMPARE(found.constFirst().value("actor")["userId"].toString(), demoUserId("ayse.yilmaz"));
        QVERIFY(author->waitForCount("NotificationCreated", 2));
        // Events arrive in order, so one caused by the extra emoji or the repeated reaction would
        // have come before the second person's and raised this number to 3.
        QCOMPARE(author->payloads("NotificationCreated").size(), 2);
    }

    void aReactionInAChannelSetToNothingTellsNobody() {
        const QString showcase = channel(kCommunity, "showcase");
        const QString preference = "/api/channels/" + showcase + "/notification-preference";
        const QString messageId = postAs("priya.nair", showcase, "Release candidate is out");
        // Set by the message's author, who would be the one told. The default comes back before
        // the outcome is checked, so that a failed check does not leave the channel silent.
        QCOMPARE(put(preference, {{"level", "Nothing"}}, "priya.nair").status, 200);
        const TestHttpReply reacted =
            client().send("PUT", messagesPath(showcase) + "/" + messageId + "/reactions/me",
                          json({{"unicodeEmoji", "🚀"}}), as("kwame"));
        QCOMPARE(put(preference, {{"level", "Default"}}, "priya.nair").status, 200);
        // The level holds back the notification and not the reaction, which must still succeed.
        QCOMPARE(reacted.status, 200);
        QVERIFY(about("priya.nair", messageId).isEmpty());
    }

    void markingReadChangesOnlyTheCallersSelection_data() {
        QTest::addColumn<QString>("selector"); // ids, idsWithOthers, channel, conversation, all
        // Whether each of the three mentions (two in #showcase, one in #help) is read afterwards.
        QTest::addColumn<QList<bool>>("read");

        QTest::newRow("one id") << "ids" << QList<bool>{true, false, false};
        // An id belonging to another user is passed over in silence: the request succeeds and the
        // caller's own two are read.
        QTest::newRow("ids, one of someone else's") << "idsWithOthers" << QList<bool>{true, false, true};
        QTest::newRow("channel") << "channel" << QList<bool>{true, true, false};
        // An unknown conversation selects nothing, and that is no error.
        QTest::newRow("conversation") << "conversation" << QList<bool>{false, false, false};
        QTest::newRow("all") << "all" << QList<bool>{true, true, true};
    }

    void markingReadChangesOnlyTheCallersSelection() {
        QFETCH(QString, selector);
        QFETCH(QList<bool>, read);
        const QString showcase = channel(kCommunity, "showcase");
        const QString help = channel(kCommunity, "help");
        // Starts from zero so that plain numbers can be compared below, whatever earlier tests and
        // rows left unread.
        QCOMPARE(markRead(json({{"markAll", true}}), "priya.nair").status, 204);
        QCOMPARE(unreadCount("priya.nair"), 0);
        // A braced list is evaluated from left to right, so the messages are posted in this order
        // and the index matches the position in the read column.
        const QStringList messages{postAs("kwame", showcase, mention("priya.nair") + " one"),
                                   postAs("kwame", showcase, mention("priya.nair") + " two"),
                                   postAs("kwame", help, mention("priya.nair") + " three")};
        // Posted in #showcase on purpose: the channel selector and the one for everything would
        // both catch it if the service did not limit them to the caller.
        const QString elifs = postAs("kwame", showcase, mention("elif-demir") + " yours");
        // value(0) gives an empty object when there is no such notification, so the id becomes an
        // empty string instead of an access past the end.
        const auto idOf = [&](const QString& username, const QString& messageId) {
            return about(username, messageId).value(0).value("id").toString();
        };
        QCOMPARE(unreadCount("priya.nair"), 3);

        QJsonObject body;
        if (selector == "ids")
            body = {{"notificationIds", QJsonArray{idOf("priya.nair", messages[0])}}};
        else if (selector == "idsWithOthers")
            body = {
                {"notificationIds", QJsonArray{idOf("priya.nair", messages[0]),
                                               idOf("priya.nair", messages[2]), idOf("elif-demir", elifs)}}};
        else if (selector == "channel")
            body = {{"channelId", showcase}};
        else if (selector == "conversation")
            body = {{"conversationId", "no-such-conversation"}};
        else
            body = {{"markAll", true}};
        // Opened now, it hears only what the request announces.
        auto hub = hubFor("priya.nair");
        const TestHttpReply reply = markRead(json(body), "priya.nair");
        QVERIFY2(reply.status == 204, reply.describe());
        // A 204 carries no content.
        QVERIFY(reply.body.isEmpty());

        // The expected counts follow from the read column. For "one id" it is true, false, false:
        // message 1 leaves one tag in #showcase, message 2 one in #help, and two are unread. For
        // "all" the map stays empty, so a channel fully read must vanish from the answer.
        QHash<QString, int> expectedTags;
        for (int i = 0; i < messages.size(); ++i) {
            const QJsonObject n = about("priya.nair", messages[i]).value(0);
            QCOMPARE(n["isRead"].toBool(), read[i]);
            QCOMPARE(n["readAt"].isString(), read[i]);
            if (!read[i])
                ++expectedTags[i < 2 ? showcase : help];
        }
        const int unread = int(read.count(false));
        QCOMPARE(unreadCount("priya.nair"), unread);
        QCOMPARE(tagCounts("priya.nair"), expectedTags);
        // The event is expected in every row, including the conversation that matches nothing and
        // so changes no count.
        QVERIFY(hub->waitForCount("NotificationCountsUpdated", 1));
        const QJsonObject counts = hub->payloads("NotificationCountsUpdated").first();
        QCOMPARE(counts["unreadCount"].toInt(), unread);
        QCOMPARE(tagMap(counts["channelTagCounts"].toArray()), expectedTags);
        // Reading changes counts and must not announce a notification again.
        QVERIFY(hub->payloads("NotificationCreated").isEmpty());
        // Someone else's stays as it was.
        QCOMPARE(about("elif-demir", elifs).value(0).value("isRead"), QJsonValue(false));
    }

    void markReadTakesExactlyOneSelector_data() {
        // The second column is the field the error names. It is empty when the request as a whole
        // is wrong, as with no selector, several at once or something that is not an object.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field"); // empty: none named

        QTest::newRow("nothing") << QByteArray("{}") << "";
        QTest::newRow("empty body") << QByteArray() << "";
        QTest::newRow("only other fields") << QByteArray(R"({"read":true})") << "";
        // Each selector would be valid alone; refusing the pair avoids having to choose which one
        // wins.
        QTest::newRow("two selectors") << QByteArray(R"({"channelId":"c","markAll":true})") << "";
        QTest::newRow("all four")
            << QByteArray(R"({"notificationIds":["a"],"channelId":"c","conversationId":"d","markAll":true})")
            << "";
        QTest::newRow("ids not a list") << QByteArray(R"({"notificationIds":"a"})") << "notificationIds";
        QTest::newRow("empty id list") << QByteArray(R"({"notificationIds":[]})") << "notificationIds";
        // One bad entry spoils the list, and the error names the list, not the position in it.
        QTest::newRow("id a number") << QByteArray(R"({"notificationIds":["a",1]})") << "notificationIds";
        QTest::newRow("id empty") << QByteArray(R"({"notificationIds":[""]})") << "notificationIds";
        QTest::newRow("ids null") << QByteArray(R"({"notificationIds":null})") << "notificationIds";
        QTest::newRow("channel a number") << QByteArray(R"({"channelId":5})") << "channelId";
        QTest::newRow("channel empty") << QByteArray(R"({"channelId":""})") << "channelId";
        QTest::newRow("conversation null") << QByteArray(R"({"conversationId":null})") << "conversationId";
        // False is refused and not treated as if the field were missing, which is why the field is
        // named here.
        QTest::newRow("markAll false") << QByteArray(R"({"markAll":false})") << "markAll";
        QTest::newRow("markAll a string") << QByteArray(R"({"markAll":"true"})") << "markAll";
        QTest::newRow("markAll one") << QByteArray(R"({"markAll":1})") << "markAll";
        QTest::newRow("a list") << QByteArray(R"([{"markAll":true}])") << "";
        QTest::newRow("not JSON") << QByteArray("markAll") << "";
        // The entries are non-empty strings, as a well-formed list needs, so it is the length of
        // the list that is put to the test.
        const QByteArray tooMany =
            json({{"notificationIds", QJsonArray::fromStringList(QStringList(501, "a"))}});
        QTest::newRow("501 ids") << tooMany << "notificationIds";
    }

    void markReadTakesExactlyOneSelector() {
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        const QString target = "hana.sato";
        // Makes sure something is unread. With nothing unread, a refused request that marked
        // everything read all the same would go unnoticed.
        postAs("kwame", channel(kCommunity, "showcase"), mention(target) + " still unread?");
        const int unread = unreadCount(target);
        QVERIFY(unread > 0);
        const TestHttpReply reply = markRead(body, target);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.errorCode(), QStringLiteral("common.invalid_request"));
        QVERIFY(!reply.json()["message"].toString().isEmpty());
        // Reads as an empty string when the error has no field, which matches the rows that expect
        // none.
        QCOMPARE(reply.json().value("metadata")["field"].toString(), field);
        // A refusal must leave the notifications untouched, including in rows where part of the
        // body was valid.
        QCOMPARE(unreadCount(target), unread);
    }

    void everyEndpointNeedsASignedInUser_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        const QString showcase = "/api/channels/" + channel(kCommunity, "showcase");
        QTest::newRow("list") << QByteArray("GET") << "/api/notifications";
        QTest::newRow("unread count") << QByteArray("GET") << "/api/notifications/unread-count";
        QTest::newRow("tag counts") << QByteArray("GET") << "/api/notifications/channel-tag-counts";
        QTest::newRow("read") << QByteArray("POST") << "/api/notifications/read";
        QTest::newRow("level") << QByteArray("PUT") << showcase + "/notification-preference";
        QTest::newRow("mute") << QByteArray("PUT") << showcase + "/mute";
        QTest::newRow("mentions") << QByteArray("PUT")
                                  << "/api/servers/" + demoServerId(kCommunity) + "/membership/mentions";
    }

    void everyEndpointNeedsASignedInUser() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // No session headers are sent. The same body goes to every path although the preference
        // endpoints would refuse it with 400, so the 401 shows that signing in is checked before
        // the body.
        QCOMPARE(client().send(method, path, R"({"markAll":true})").status, 401);
    }

    void theChannelLevelIsCheckedAndAnswered_data() {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code"); // of an error

        const QString showcase = channel(kCommunity, "showcase");
        // The valid names double as row names, and an accepted one is expected back unchanged.
        for (const char* level : {"Default", "AllMessages", "MentionsOnly", "Nothing"})
            QTest::newRow(level) << showcase << json({{"level", level}}) << 200 << "";
        // Names are compared with their case, so a near miss is refused and not corrected.
        QTest::newRow("lower case") << showcase << json({{"level", "nothing"}}) << 400
                                    << "common.invalid_request";
        QTest::newRow("unknown") << showcase << json({{"level", "Loud"}}) << 400 << "common.invalid_request";
        QTest::newRow("a number") << showcase << json({{"level", 3}}) << 400 << "common.invalid_request";
        QTest::newRow("null") << showcase << json({{"level", QJsonValue()}}) << 400
                              << "common.invalid_request";
        QTest::newRow("missing") << showcase << QByteArray("{}") << 400 << "common.invalid_request";
        QTest::newRow("not JSON") << showcase << QByteArray("Nothing") << 400 << "common.invalid_request";
        // This row and the three after it send a valid level, so the channel decides. All four get
        // the same answer, which keeps a hidden channel from being told apart from one that does
        // not exist.
        QTest::newRow("hidden channel") << channel(kCommunity, "moderators") << json({{"level", "Nothing"}})
                                        << 404 << "messages.channel_not_found";
        QTest::newRow("voice channel") << channel(kCommunity, "Lounge") << json({{"level", "Nothing"}}) << 404
                                       << "messages.channel_not_found";
        QTest::newRow("another server's channel")
            << channel(kDesignStudio, "critique") << json({{"level", "Nothing"}}) << 404
            << "messages.channel_not_found";
        QTest::newRow("no such channel")
            << "no-such-channel" << json({{"level", "Nothing"}}) << 404 << "messages.channel_not_found";
    }

    void theChannelLevelIsCheckedAndAnswered() {
        QFETCH(QString, channelId);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // jonas.berg is not a moderator and not in Design Studio.
        const TestHttpReply reply = client().send(
            "PUT", "/api/channels/" + channelId + "/notification-preference", body, as("jonas.berg"));
        QCOMPARE(reply.status, status);
        // The expected level is read from the body that was sent, so the valid rows need no extra
        // column.
        if (status == 200)
            QCOMPARE(reply.json(), (QJsonObject{{"channelId", channelId},
                                                {"level", QJsonDocument::fromJson(body)["level"]}}));
        else
            QCOMPARE(reply.errorCode(), code);
        // Puts jonas.berg back to the default for the next row. For a channel that was not found
        // this is refused too, and the reply is ignored.
        put("/api/channels/" + channelId + "/notification-preference", {{"level", "Default"}}, "jonas.berg");
    }

    void theChannelMuteIsCheckedAndAnswered_data() {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("mutedUntil"); // as answered

        const QString showcase = channel(kCommunity, "showcase");
        QTest::newRow("UTC") << showcase << json({{"mutedUntil", "2031-05-06T07:08:09.010Z"}}) << 200
                             << QJsonValue("2031-05-06T07:08:09.010Z");
        // Times are answered in UTC with milliseconds, however they were sent: 10:08:09 at +03:00
        // is 07:08:09.000Z.
        QTest::newRow("with an offset") << showcase << json({{"mutedUntil", "2031-05-06T10:08:09+03:00"}})
                                        << 200 << QJsonValue("2031-05-06T07:08:09.000Z");
        // A past time is valid input; the ended mute in the mention cases depends on it being
        // accepted.
        QTest::newRow("in the past") << showcase << json({{"mutedUntil", "2001-01-01T00:00:00Z"}}) << 200
                                     << QJsonValue("2001-01-01T00:00:00.000Z");
        // An explicit null lifts the mute, while leaving the field out is an error, so a client
        // cannot unmute by accident with an empty object.
        QTest::newRow("unmute") << showcase << json({{"mutedUntil", QJsonValue()}}) << 200 << QJsonValue();
        QTest::newRow("words") << showcase << json({{"mutedUntil", "tomorrow"}}) << 400 << QJsonValue();
        // The text has the right shape but 30 February does not exist, so the date is checked and
        // not only the pattern.
        QTest::newRow("no such day") << showcase << json({{"mutedUntil", "2031-02-30T00:00:00Z"}}) << 400
                                     << QJsonValue();
        QTest::newRow("a number") << showcase << json({{"mutedUntil", 1900000000000.0}}) << 400
                                  << QJsonValue();
        QTest::newRow("missing") << showcase << QByteArray("{}") << 400 << QJsonValue();
        // The body is valid, so the 404 can only come from the channel.
        QTest::newRow("hidden channel") << channel(kCommunity, "moderators")
                                        << json({{"mutedUntil", QJsonValue()}}) << 404 << QJsonValue();
    }

    void theChannelMuteIsCheckedAndAnswered() {
        QFETCH(QString, channelId);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QJsonValue, mutedUntil);
        const TestHttpReply reply =
            client().send("PUT", "/api/channels/" + channelId + "/mute", body, as("jonas.berg"));
        QCOMPARE(reply.status, status);
        if (status == 200)
            QCOMPARE(reply.json(), (QJsonObject{{"channelId", channelId}, {"mutedUntil", mutedUntil}}));
        else
            QCOMPARE(reply.errorCode(), QString::fromLatin1(status == 400 ? "common.invalid_request"
                                                                          : "messages.channel_not_found"));
        // Leaves the channel unmuted, so one row's end time is not still set when the next one
        // runs.
        put("/api/channels/" + channelId + "/mute", {{"mutedUntil", QJsonValue()}}, "jonas.berg");
    }

    void theMentionSettingIsCheckedAnsweredAndAnnounced_data() {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        const QString community = demoServerId(kCommunity);
        QTest::newRow("off") << community << json({{"mentionsEnabled", false}}) << 200 << "";
        // Comes after the row that switches mentions off, so mateo ends with them on again.
        QTest::newRow("on") << community << json({{"mentionsEnabled", true}}) << 200 << "";
        // Only real booleans count; text and numbers that look like one are refused in this row
        // and the next.
        QTest::newRow("a string") << community << json({{"mentionsEnabled", "false"}}) << 400
                                  << "common.invalid_request";
        QTest::newRow("a number") << community << json({{"mentionsEnabled", 0}}) << 400
                                  << "common.invalid_request";
        QTest::newRow("null") << community << json({{"mentionsEnabled", QJsonValue()}}) << 400
                              << "common.invalid_request";
        QTest::newRow("missing") << community << QByteArray("{}") << 400 << "common.invalid_request";
        // mateo is not in Design Studio, and the answer is the one for a server that was not
        // found.
        QTest::newRow("not a member") << demoServerId(kDesignStudio) << json({{"mentionsEnabled", false}})
                                      << 404 << "moderation.server_not_found";
    }

    void theMentionSettingIsCheckedAnsweredAndAnnounced() {
        QFETCH(QString, serverId);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString path = "/api/servers/" + serverId + "/membership/mentions";
        // Reads the stored setting through the member list and not from the reply to the change,
        // so it proves the value was saved. Gives null if mateo is not listed.
        const auto memberSetting = [&] {
            for (const QJsonValue& m :
                 client().get("/api/servers/" + serverId + "/members", as("mateo")).jsonArray()) {
                if (m["userId"].toString() == demoUserId("mateo"))
                    return m["mentionsEnabled"];
            }
            return QJsonValue();
        };
        // A second member listens, because a change to one membership has to reach the others. The
        // connection joins the server before the request is sent, so that the change cannot be
        // missed.
        auto watcher = hubFor("jonas.berg");
        QVERIFY(watcher->invoke("JoinServer", demoServerId(kCommunity)));
        // Taken before the request so that a refused one can be shown to have changed nothing,
        // whatever the value was.
        const QJsonValue before = memberSetting();

        const TestHttpReply reply = client().send("PUT", path, body, as("mateo"));
        QCOMPARE(reply.status, status);
        if (status != 200) {
            QCOMPARE(reply.errorCode(), code);
            QCOMPARE(memberSetting(), before);
            // The checks below concern an accepted change, so a refused row ends here.
            return;
        }
        const bool enabled = QJsonDocument::fromJson(body)["mentionsEnabled"].toBool();
        QCOMPARE(reply.json(), (QJsonObject{{"userId", demoUserId("mateo")}, {"mentionsEnabled", enabled}}));
        QCOMPARE(memberSetting(), QJsonValue(enabled));
        // Waits for the event, since it reaches the other member's connection independently of the
        // HTTP reply.
        QVERIFY(watcher->waitFor("ServerMembersChanged", "serverId", serverId));
    }
};

// Runs the tests under a QCoreApplication, which gives an event loop without needing a display.
// The moc include after it is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_localservice_notifications.moc"
