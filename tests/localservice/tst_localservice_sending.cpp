/*
 * Drives a real service process through its HTTP interface and its hub and checks what comes back.
 * The process is started once on demo data and serves all the tests, so messages sent by one test
 * are still there for the next, and checks look at the newest message or at ids they were given.
 * Time is moved by shifting the service's clock forward instead of sleeping; a jump before each
 * test takes earlier sends out of the rate limits. Hub clients join a channel before the action
 * under test and then wait for the event that carries the expected id or content.
 */
#include "core/random_source.h"
#include "db/database.h"
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "messaging/send_pacing.h"
#include "seed/demo_community.h"
#include "seed/demo_messages.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace serviceTest;

namespace {
// Server names rather than ids: the demo helpers derive the ids of servers, channels, messages and
// commands from them. The second server is there to show that a command of the first does not work
// in it.
const QString kCommunity = QStringLiteral("Zephrin Community");
const QString kGameNight = QStringLiteral("Game Night");

QString channel(const QString& name) {
    return demoChannelId(kCommunity, name);
}

QString commandsPath(const QString& channelId) {
    return "/api/channels/" + channelId + "/interactions/commands";
}

// What the seed does not have: noor.haddad muted for text in the community.
bool muteNoor(const QString& dataDir, QString* error) {
    // Writes to the service's own database file, so it must run while the service is stopped;
    // `initTestCase` stops it before the call and starts it again afterwards.
    Database db;
    if (!db.open(QDir(dataDir).filePath("zephrin-localservice.sqlite3"), error))
        return false;
    if (db.run("UPDATE server_members SET is_text_muted = 1 WHERE server_id = ? AND user_id = ?",
               {demoServerId(kCommunity), demoUserId("noor.haddad")}))
        return true;
    *error = QStringLiteral("noor.haddad could not be muted");
    return false;
}

// Fills all five fields of a preview, so comparing the whole object notices a field that is lost
// or renamed on its way through the service.
const QJsonObject kPreview{{"url", "https://www.qt.io/blog"},
                           {"title", "Qt Blog"},
                           {"description", "News from the Qt world."},
                           {"siteName", "Qt"},
                           {"imageUrl", "https://www.qt.io/hubfs/qt-logo.png"}};
} // namespace

// The rules of sending end to end: every refusal of a send with its code, status and metadata,
// the order of the checks, slow mode and the burst limit on the service's shifted clock, link
// previews, slash commands answered by the demo bots over the hub, and edits with their
// revisions.
class TestSending : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order. The directory comes first so that it outlives the
    // service that works in it, and the sessions go before the client they were built on.
    QTemporaryDir m_dataDir;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    std::unique_ptr<DemoSessions> m_sessions;
    // The sum of the shifts so far. The service is told this total and not the single step, so
    // each change of the clock has to go through `advance`.
    qint64 m_shiftMs = 0;

    TestHttpClient& client() { return *m_client; }
    TestHeaders as(const QString& username) { return m_sessions->as(username); }

    // Joins before returning, so a message sent after this call reaches the client. QVERIFY cannot
    // be used in a function that returns a value, hence qFatal, which ends the whole run.
    std::unique_ptr<HubTestClient> hubIn(const QString& username, const QString& channelId) {
        auto hub = openDemoHub(m_service->baseUrl(), *m_sessions, username);
        if (!hub->invoke("JoinChannel", channelId))
            qFatal("hub for %s: %s", qPrintable(username), qPrintable(hub->errorString()));
        return hub;
    }

    // Moves the service's clock on; answers the service's time afterwards.
    qint64 advance(qint64 ms) {
        // Adds the step and sends the new total: with 100'000 already shifted, `advance(12'000)`
        // sends 112'000.
        m_shiftMs += ms;
        const TestHttpReply reply = client().send("PUT", "/api/_test/clock", json({{"shiftMs", m_shiftMs}}));
        if (reply.status != 200)
            qFatal("shifting the clock: %s", reply.describe().constData());
        // JSON numbers arrive as doubles. Milliseconds since 1970 are far below 2^53, so the
        // conversion loses nothing.
        return qint64(reply.json()["nowMs"].toDouble());
    }
    // A step of 0 sends the same total again, which leaves the clock alone and still answers its
    // reading.
    qint64 serviceNow() { return advance(0); }
    // Past every slow mode of the demo and the burst window: what was sent before no longer counts.
    void freshStart() { advance(SendPacing::kBurstWindowMs + 31'000); }

    TestHttpReply send(const QString& username, const QString& channelId, const QJsonObject& body) {
        return client().post(messagesPath(channelId), body, as(username));
    }
    TestHttpReply runCommand(const QString& username, const QString& channelId, const QJsonObject& body) {
        return client().post(commandsPath(channelId), body, as(username));
    }
    // Reads the milliseconds too; the waits worked out from these times are checked against
    // rounding, where a lost fraction could tip the result by a second.
    static qint64 msOf(const QJsonValue& timestamp) {
        return QDateTime::fromString(timestamp.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    }
    static qint64 createdMs(const QJsonObject& message) { return msOf(message["createdAt"]); }
    // The id of the channel's newest listed message, as demo sees it.
    QString newestId(const QString& channelId) {
        // With a page of one message, the oldest on the page is also the newest in the channel.
        return client().get(messagesPath(channelId) + "?limit=1", as("demo")).json()["oldestId"].toString();
    }

    // retryAfterSeconds must be what was left until `untilMs` at some moment between the two
    // readings of the service's clock around the request, rounded up.
    static void verifyRetryAfter(const TestHttpReply& reply, qint64 untilMs, qint64 beforeMs,
                                 qint64 afterMs) {
        // Expects the wait in the error's metadata. `untilMs` and both readings are times of the
        // service's shifted clock; the clock of the machine running the test would not fit them.
        const QJsonValue retry = reply.json().value("metadata")["retryAfterSeconds"];
        // `toInt` needs a whole number, so a fraction is refused first. A failed check leaves this
        // helper but not the test that called it; the test is marked as failed and carries on.
        QVERIFY2(retry.isDouble() && retry.toDouble() == std::floor(retry.toDouble()), reply.describe());
        const int seconds = retry.toInt();
        // Adding 999 before dividing rounds up: 27'001 ms gives 28 and 27'000 ms gives 27. Nothing
        // left, or less, still gives 1, so a refusal does not tell the client to retry at once.
        const auto rounded = [](qint64 ms) { return int(qMax<qint64>(1, (ms + 999) / 1000)); };
        // The later the service looked at its clock, the less was left, so the reading after the
        // request gives the lower bound and the one before it the upper bound.
        QVERIFY2(seconds >= rounded(untilMs - afterMs) && seconds <= rounded(untilMs - beforeMs),
                 qPrintable(QStringLiteral("%1 s, expected %2..%3")
                                .arg(seconds)
                                .arg(rounded(untilMs - afterMs))
                                .arg(rounded(untilMs - beforeMs))));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dataDir.isValid());
        // Tokens outlive the clock shifts below.
        m_service = std::make_unique<LocalServiceProcess>(
            QStringList{"--seed", "demo", "--test-controls", "--access-token-lifetime", "86400"},
            m_dataDir.path());
        QString error;
        QVERIFY2(startRestrictedDemo(*m_service, &error), qPrintable(error));
        // The first run has put the demo into the database. The service has to be down while
        // `muteNoor` changes the file, and the next start works on the same directory, so it finds
        // the member muted.
        m_service->stop();
        QVERIFY2(muteNoor(m_service->dataDir(), &error), qPrintable(error));
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        // Built after the restart, so that it gets the address of the process now running. The
        // sessions need the client and come after it.
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
    }

    // Qt Test calls this before each test function and before each row of a table. Without the
    // jump, rows that send as the same user would soon run into the burst limit instead of the
    // refusal they are about. The shifts add up, and the token lifetime set at the start has to
    // outlast their total.
    void init() { freshStart(); }

    // Pins the parts of the demo the other tests lean on: two bots with a command of the same
    // name, and a channel with a slow mode of 30 seconds. When this test fails, look here before
    // the rate limit and command tests.
    void theDemoHasAnAmbiguousCommandAndASlowChannel() {
        const QString server = "/api/servers/" + demoServerId(kCommunity);
        const TestHttpReply commands = client().get(server + "/commands", as("jonas.berg"));
        QVERIFY2(commands.status == 200, commands.describe());
        QHash<QString, QStringList> botsByName;
        // Keyed by bot and command, as in "Dice Bot/roll", because the command's name alone would
        // let the second "roll" overwrite the first.
        QHash<QString, QString> idByBot;
        for (const QJsonValue& command : commands.jsonArray()) {
            botsByName[command["name"].toString()].append(command["botDisplayName"].toString());
            idByBot.insert(command["botDisplayName"].toString() + "/" + command["name"].toString(),
                           command["id"].toString());
            // Compares the whole first option, so its place matters as well as its content: "when"
            // is the first word typed after the command.
            if (command["name"] == "remind")
                QCOMPARE(command["options"][0].toObject(),
                         (QJsonObject{{"name", "when"}, {"required", true}}));
        }
        QCOMPARE(botsByName.value("roll"), (QStringList{"Dice Bot", "Game Bot"}));
        QCOMPARE(botsByName.value("remind"), QStringList{"Helper Bot"});
        // The ids tests name them by; Dice Bot's is the one it had before Game Bot came.
        QCOMPARE(idByBot.value("Dice Bot/roll"), demoCommandId(kCommunity, "roll"));
        // Two commands cannot share the key "roll", so the second one's id is derived from the
        // name and the bot together.
        QCOMPARE(idByBot.value("Game Bot/roll"), demoCommandId(kCommunity, "roll@Game Bot"));
        QCOMPARE(idByBot.value("Helper Bot/remind"), demoCommandId(kCommunity, "remind"));

        // Channels carry the id of their category and not its name, so the id is looked up first.
        QString textCategory;
        for (const QJsonValue& category :
             client().get(server + "/channels/categories", as("jonas.berg")).jsonArray()) {
            if (category["name"] == "Text Channels")
                textCategory = category["id"].toString();
        }
        QStringList inTextChannels;
        QJsonObject slowLane;
        for (const QJsonValue& c : client().get(server + "/channels", as("jonas.berg")).jsonArray()) {
            if (c["categoryId"] == textCategory)
                inTextChannels.append(c["name"].toString());
            if (c["name"] == "slow-lane")
                slowLane = c.toObject();
        }
        QCOMPARE(slowLane["id"].toString(), channel("slow-lane"));
        QCOMPARE(slowLane["slowmodeSeconds"].toInt(), 30);
        QCOMPARE(slowLane["type"].toString(), QStringLiteral("text"));
        // The order of the list counts too: the slow channel comes after the three others.
        QCOMPARE(inTextChannels, (QStringList{"general", "help", "showcase", "slow-lane"}));
    }

    // Holds accepted sends as well as refused ones. A row with status 201 leaves the code and the
    // metadata empty, and `sendRefusals` does not look at them.
    void sendRefusals_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("channelName");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QJsonObject>("metadata"); // compared whole when the row has a code
        // Both ids belong to messages that exist. Used in another channel, the first is refused
        // with the same code as a made-up id; the second is accepted in its own.
        const QString help0 = demoMessageId(kCommunity, "help", 0);
        const QString general0 = demoMessageId(kCommunity, "general", 0);
        // The error for invalid content names the limit whatever was wrong, so the rows with a
        // number or a list as content expect it too.
        const QJsonObject tooLong{{"maxLength", 4000}};
        QTest::newRow("plain") << "jonas.berg"
                               << "general" << QJsonObject{{"content", "hello"}} << 201 << ""
                               << QJsonObject{};
        // This letter takes two bytes in UTF-8, so the text is 8000 bytes long. It is accepted,
        // which shows that the limit counts characters and not bytes.
        QTest::newRow("at the length limit")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", QString(4000, u'ş')}} << 201 << "" << QJsonObject{};
        QTest::newRow("over the length limit") << "jonas.berg"
                                               << "general" << QJsonObject{{"content", QString(4001, 'a')}}
                                               << 400 << "messages.content_invalid" << tooLong;
        QTest::newRow("content a number")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", 42}} << 400 << "messages.content_invalid" << tooLong;
        QTest::newRow("content a list") << "jonas.berg"
                                        << "general" << QJsonObject{{"content", QJsonArray{"a"}}} << 400
                                        << "messages.content_invalid" << tooLong;
        // Whitespace alone counts as missing content, which has a different code from content of
        // the wrong type or length.
        QTest::newRow("blank") << "jonas.berg"
                               << "general" << QJsonObject{{"content", " \n "}} << 400
                               << "messages.content_required" << QJsonObject{};
        QTest::newRow("no content, no files") << "jonas.berg"
                                              << "general" << QJsonObject{{"attachments", QJsonArray{}}}
                                              << 400 << "messages.content_required" << QJsonObject{};
        QTest::newRow("reply to nothing")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", "re"}, {"replyToMessageId", "nope"}} << 400
            << "messages.reply_target_not_found" << QJsonObject{};
        QTest::newRow("reply to another channel's message")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", "re"}, {"replyToMessageId", help0}} << 400
            << "messages.reply_target_not_found" << QJsonObject{};
        QTest::newRow("reply in its own channel")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", "re"}, {"replyToMessageId", general0}} << 201 << ""
            << QJsonObject{};
        QTest::newRow("no SendMessages")
            << "jonas.berg"
            << "announcements" << QJsonObject{{"content", "hi"}} << 403 << "messages.operation_forbidden"
            << QJsonObject{{"permission", "SendMessages"}};
        QTest::newRow("timed out") << "sofia.rossi"
                                   << "general" << QJsonObject{{"content", "hi"}} << 403
                                   << "messages.send_blocked" << QJsonObject{};
        // Rests on the flag set by `muteNoor`. A muted member and a timed-out one get the same
        // answer, so the sender cannot tell from it which of the two applies.
        QTest::newRow("muted for text")
            << "noor.haddad"
            << "general" << QJsonObject{{"content", "hi"}} << 403 << "messages.send_blocked" << QJsonObject{};
        QTest::newRow("preview not an object")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", "hi"}, {"linkPreview", "https://qt.io"}} << 400
            << "messages.request_invalid" << QJsonObject{{"field", "linkPreview"}};
        // `field` is a path into the body: a fault inside the preview is reported as
        // "linkPreview.url", a preview of the wrong type as "linkPreview".
        QTest::newRow("preview of a script")
            << "jonas.berg"
            << "general"
            << QJsonObject{{"content", "hi"}, {"linkPreview", QJsonObject{{"url", "javascript:alert(1)"}}}}
            << 400 << "messages.request_invalid" << QJsonObject{{"field", "linkPreview.url"}};
        QTest::newRow("preview title a number")
            << "jonas.berg"
            << "general"
            << QJsonObject{{"content", "hi"},
                           {"linkPreview", QJsonObject{{"url", "https://qt.io"}, {"title", 3}}}}
            << 400 << "messages.request_invalid" << QJsonObject{{"field", "linkPreview.title"}};
        // The text "yes" is not taken for true; the flag has to be a JSON boolean.
        QTest::newRow("suppress not a flag")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", "hi"}, {"suppressLinkPreview", "yes"}} << 400
            << "messages.request_invalid" << QJsonObject{{"field", "suppressLinkPreview"}};
        // The order: permission, blocked, content, reply.
        QTest::newRow("no permission before bad content")
            << "jonas.berg"
            << "announcements" << QJsonObject{{"content", 42}} << 403 << "messages.operation_forbidden"
            << QJsonObject{{"permission", "SendMessages"}};
        // Two things are wrong at once, a timed-out sender and empty content, so the code that
        // comes back tells which check ran first. The rows around it work the same way.
        QTest::newRow("blocked before bad content")
            << "sofia.rossi"
            << "general" << QJsonObject{{"content", ""}} << 403 << "messages.send_blocked" << QJsonObject{};
        QTest::newRow("content before reply")
            << "jonas.berg"
            << "general" << QJsonObject{{"content", ""}, {"replyToMessageId", "nope"}} << 400
            << "messages.content_required" << QJsonObject{};
    }

    void sendRefusals() {
        QFETCH(QString, username);
        QFETCH(QString, channelName);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QJsonObject, metadata);
        const QString channelId = channel(channelName);
        // Read before the send, so that a refused message which was stored all the same shows up
        // as a new id at the end.
        const QString newestBefore = newestId(channelId);
        const TestHttpReply reply = send(username, channelId, body);
        QVERIFY2(reply.status == status, reply.describe());
        if (status == 201) {
            QCOMPARE(reply.json()["content"], body["content"]);
            return;
        }
        QCOMPARE(reply.errorCode(), code);
        QVERIFY(!reply.json()["message"].toString().isEmpty());
        // Compared as a whole, so an extra key fails as surely as a missing one.
        QCOMPARE(reply.json()["metadata"].toObject(), metadata);
        QCOMPARE(newestId(channelId), newestBefore); // nothing was stored
    }

    void slowModeHoldsBackAllButModerators() {
        const QString slowLane = channel("slow-lane");
        TestHttpReply sent = send("jonas.berg", slowLane, {{"content", "first"}});
        QVERIFY2(sent.status == 201, sent.describe());
        // Counted from the time the service stored, because that is the clock its slow mode runs
        // on. 30'000 ms is the 30 seconds of the channel's setting.
        const qint64 until = createdMs(sent.json()) + 30'000;

        // 27 s of shifts leave the last refusal 3 s of real time to arrive in.
        for (const qint64 step : {0, 12'000, 15'000}) {
            // The steps add up: the attempts come about 0, 12 and 27 seconds after the first
            // message, so the waits told fall from about 30 to 18 to 3 seconds. `until` stays the
            // same throughout, which shows that a refused attempt does not start the wait anew.
            const qint64 before = advance(step);
            const TestHttpReply refused = send("jonas.berg", slowLane, {{"content", "again"}});
            const qint64 after = serviceNow();
            QCOMPARE(refused.status, 429);
            QCOMPARE(refused.errorCode(), QStringLiteral("messages.slowmode_rate_limited"));
            verifyRetryAfter(refused, until, before, after);
            // Follows the service's own advice after the last refusal. Because the wait is rounded
            // up, the jump ends at or after `until`; with 2.4 seconds left, an answer of 2 would
            // end too early and the next send would be refused.
            if (step == 15'000) {
                // The wait told is the wait there is.
                advance(refused.json().value("metadata")["retryAfterSeconds"].toInt() * 1000LL);
                QVERIFY(serviceNow() >= until);
            }
        }
        sent = send("jonas.berg", slowLane, {{"content", "now"}});
        QVERIFY2(sent.status == 201, sent.describe());

        // Other channels and other users are not held back by jonas's message.
        QCOMPARE(send("jonas.berg", channel("general"), {{"content", "elsewhere"}}).status, 201);
        QCOMPARE(send("ayse.yilmaz", slowLane, {{"content", "my turn"}}).status, 201);
        // ManageMessages (a moderator) and the owner send as often as they like.
        for (const QString exempt : {"liam_oconnor", "demo"}) {
            // No time is shifted between these sends, so a slow mode applied to this user would
            // refuse the second one.
            for (int i = 0; i < 3; ++i) {
                const TestHttpReply reply = send(exempt, slowLane, {{"content", exempt + " again"}});
                QVERIFY2(reply.status == 201, reply.describe());
            }
        }
        // A slash command counts as a send in slow mode, and waits like one.
        const TestHttpReply command =
            runCommand("jonas.berg", slowLane,
                       {{"commandId", demoCommandId(kCommunity, "roll")}, {"rawInput", "/roll"}});
        // What holds the command back is the message "now" sent above. No command has run in this
        // test yet, so messages and commands must share one count.
        QCOMPARE(command.status, 429);
        QCOMPARE(command.errorCode(), QStringLiteral("messages.slowmode_rate_limited"));
    }

    void aBurstIsLimitedPerUserAcrossChannels() {
        QList<qint64> sentAt;
        // Taking the channels in turn spreads the burst: sends 0, 1 and 2 go to the three channels
        // and send 3 to the first again. A count kept for each channel would reach about a third
        // of the limit, so the refusal below has to come from a count kept for the user.
        const QStringList channels{"general", "help", "showcase"};
        for (int i = 0; i < SendPacing::kBurstCount; ++i) {
            // Refused sends do not count.
            QCOMPARE(send("mateo", channel(channels[i % 3]), {{"content", ""}}).status, 400);
            const TestHttpReply sent =
                send("mateo", channel(channels[i % 3]), {{"content", QString::number(i)}});
            QVERIFY2(sent.status == 201, sent.describe());
            sentAt.append(createdMs(sent.json()));
        }
        // Someone else is not affected.
        QCOMPARE(send("kwame", channel("general"), {{"content", "me too"}}).status, 201);

        // The window slides. Room appears when the oldest accepted send is a full window old, so
        // the wait is counted from the first entry.
        const qint64 until = sentAt.first() + SendPacing::kBurstWindowMs;
        // The user has sent nothing to the slow channel in this test, so slow mode does not apply
        // there and the burst limit is what answers.
        for (const char* channelName : {"general", "slow-lane"}) {
            const qint64 before = serviceNow();
            const TestHttpReply refused = send("mateo", channel(channelName), {{"content", "one more"}});
            const qint64 after = serviceNow();
            QCOMPARE(refused.status, 429);
            QCOMPARE(refused.errorCode(), QStringLiteral("messages.rate_limited"));
            verifyRetryAfter(refused, until, before, after);
            // Commands count the same way.
            const TestHttpReply command =
                runCommand("mateo", channel(channelName),
                           {{"commandId", demoCommandId(kCommunity, "roll")}, {"rawInput", "/roll"}});
            QCOMPARE(command.errorCode(), QStringLiteral("messages.rate_limited"));
        }
        // Bad content is still reported first.
        QCOMPARE(send("mateo", channel("general"), {{"content", 7}}).errorCode(),
                 QStringLiteral("messages.content_invalid"));

        // Once the oldest send leaves the window, one more fits.
        advance(until - serviceNow());
        // The clock now stands at `until` or a few milliseconds past it. A send that is exactly
        // one window old therefore has to be out of the count already.
        QCOMPARE(send("mateo", channel("general"), {{"content", "after the window"}}).status, 201);
    }

    void linkPreviewsAreKeptUnlessDismissed() {
        const QString showcase = channel("showcase");
        // Joins before the first send; a later join would miss the event this client waits for.
        auto watcher = hubIn("ayse.yilmaz", showcase);
        const TestHttpReply withPreview =
            send("jonas.berg", showcase, {{"content", "https://www.qt.io/blog"}, {"linkPreview", kPreview}});
        QVERIFY2(withPreview.status == 201, withPreview.describe());
        // The same preview is checked in the reply, in the hub event and in the list, as these are
        // three separate ways for a client to get it.
        QCOMPARE(withPreview.json()["linkPreview"].toObject(), kPreview);
        const QString id = withPreview.json()["id"].toString();
        QVERIFY(watcher->waitFor("NewMessage", "id", id));
        // The wait above ends once the event with this id is in, and nothing else is sent to the
        // channel meanwhile, so the last event is the right one.
        QCOMPARE(watcher->payloads("NewMessage").last()["linkPreview"].toObject(), kPreview);
        const QJsonArray listed =
            client().get(messagesPath(showcase), as("ayse.yilmaz")).json()["messages"].toArray();
        // The list runs from oldest to newest, so the message just sent is at the end.
        QCOMPARE(listed.last()["id"].toString(), id);
        QCOMPARE(listed.last()["linkPreview"].toObject(), kPreview);

        // Only the url is needed; absent fields read as null. An empty image is no image.
        const TestHttpReply bare =
            send("jonas.berg", showcase,
                 {{"content", "gif"},
                  {"linkPreview", QJsonObject{{"url", "https://klipy.com/x.gif"}, {"imageUrl", ""}}}});
        // The fields left out have to be present as null; a reply without these keys would not be
        // equal. The empty image address, too, comes back as null and not as "".
        QCOMPARE(bare.json()["linkPreview"].toObject(), (QJsonObject{{"url", "https://klipy.com/x.gif"},
                                                                     {"title", QJsonValue()},
                                                                     {"description", QJsonValue()},
                                                                     {"siteName", QJsonValue()},
                                                                     {"imageUrl", QJsonValue()}}));

        // Dismissed: no preview, even when one is sent along.
        const TestHttpReply dismissed = send("ayse.yilmaz", showcase,
                                             {{"content", "https://www.qt.io/blog"},
                                              {"linkPreview", kPreview},
                                              {"suppressLinkPreview", true}});
        QVERIFY2(dismissed.status == 201, dismissed.describe());
        QVERIFY(dismissed.json()["linkPreview"].isNull());

        // An edit that dismisses the preview drops it and says so on the hub; the text stays.
        const TestHttpReply edited = client().patch(
            messagesPath(showcase) + "/" + id,
            {{"content", "https://www.qt.io/blog"}, {"suppressLinkPreview", true}}, as("jonas.berg"));
        // The edit repeats the old text along with the flag, so the preview is the one thing that
        // changes. The check for revisions at the end relies on that, since a changed text would
        // add one.
        QVERIFY2(edited.status == 200, edited.describe());
        QVERIFY(edited.json()["linkPreview"].isNull());
        // The other members learn of the dropped preview through this event, without loading the
        // message again.
        QVERIFY(watcher->waitFor("MessageUpdated", "id", id));
        QVERIFY(watcher->payloads("MessageUpdated").last()["linkPreview"].isNull());
        // The text did not change, so there is nothing to keep as a revision.
        QCOMPARE(client()
                     .get(messagesPath(showcase) + "/" + id + "/revisions", as("jonas.berg"))
                     .jsonArray()
                     .size(),
                 0);
    }

    void commandRefusals_data() {
        QTest::addColumn<QString>("username");
        // An id and not a name as in the table for messages, because one row uses a channel of the
        // other server.
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QJsonObject>("metadata");
        const QString general = channel("general");
        const QString roll = demoCommandId(kCommunity, "roll");
        const QString remind = demoCommandId(kCommunity, "remind");
        // Builds the body of a command call. An undefined `rawInput` leaves the key out
        // altogether, while other values go in with their own type, so a 6 is sent as a number.
        const auto call = [](const QString& id, const QJsonValue& rawInput) {
            QJsonObject body{{"commandId", id}};
            if (!rawInput.isUndefined())
                body.insert("rawInput", rawInput);
            return body;
        };
        QTest::newRow("no command") << "jonas.berg" << general << QJsonObject{{"rawInput", "/roll"}} << 400
                                    << "messages.command_selection_required" << QJsonObject{};
        // An empty id is treated like a missing one. The next row shows that an id of the wrong
        // type is a different error, which names the field.
        QTest::newRow("empty command id") << "jonas.berg" << general << call("", "/roll") << 400
                                          << "messages.command_selection_required" << QJsonObject{};
        QTest::newRow("command id a number")
            << "jonas.berg" << general << QJsonObject{{"commandId", 5}, {"rawInput", "/roll"}} << 400
            << "messages.request_invalid" << QJsonObject{{"field", "commandId"}};
        QTest::newRow("unknown command") << "jonas.berg" << general << call("no-such-command", "/roll") << 404
                                         << "messages.command_target_not_found" << QJsonObject{};
        // The command exists, but in the community and not in this channel's server. The answer is
        // the same as for an unknown id.
        QTest::newRow("another server's command")
            << "demo" << demoChannelId(kGameNight, "general") << call(roll, "/roll") << 404
            << "messages.command_target_not_found" << QJsonObject{};
        QTest::newRow("no input") << "jonas.berg" << general << call(roll, QJsonValue::Undefined) << 400
                                  << "messages.command_format_invalid" << QJsonObject{};
        QTest::newRow("input a number") << "jonas.berg" << general << call(roll, 6) << 400
                                        << "messages.command_format_invalid" << QJsonObject{};
        QTest::newRow("blank input") << "jonas.berg" << general << call(roll, "   ") << 400
                                     << "messages.command_format_invalid" << QJsonObject{};
        QTest::newRow("no slash") << "jonas.berg" << general << call(roll, "roll 6") << 400
                                  << "messages.command_format_invalid" << QJsonObject{};
        QTest::newRow("slash alone") << "jonas.berg" << general << call(roll, "/") << 400
                                     << "messages.command_format_invalid" << QJsonObject{};
        // The id chooses the command and the typed name has to agree with it. This input would
        // suit the other command, yet it is not redirected there; the error gives both names.
        QTest::newRow("another command's name")
            << "jonas.berg" << general << call(roll, "/remind 10m tea") << 400
            << "messages.command_name_mismatch"
            << QJsonObject{{"commandName", "roll"}, {"typedName", "remind"}};
        // Both options are missing here and the first is the one reported. With "10m" typed, as in
        // the next row, "when" is filled and the error moves on to "what".
        QTest::newRow("required option missing")
            << "jonas.berg" << general << call(remind, "/remind") << 400
            << "messages.command_validation_failed" << QJsonObject{{"option", "when"}};
        QTest::newRow("second required option missing")
            << "jonas.berg" << general << call(remind, "/remind 10m") << 400
            << "messages.command_validation_failed" << QJsonObject{{"option", "what"}};
        // The input has the right form, so the refusal is about the value; the option at fault is
        // named just as for a missing one.
        QTest::newRow("a value the bot cannot use")
            << "jonas.berg" << general << call(roll, "/roll many") << 400
            << "messages.command_validation_failed" << QJsonObject{{"option", "sides"}};
        QTest::newRow("no SendMessages")
            << "jonas.berg" << channel("announcements") << call(roll, "/roll") << 403
            << "messages.operation_forbidden" << QJsonObject{{"permission", "SendMessages"}};
        QTest::newRow("timed out") << "sofia.rossi" << general << call(roll, "/roll") << 403
                                   << "messages.send_blocked" << QJsonObject{};
        QTest::newRow("muted for text") << "noor.haddad" << general << call(roll, "/roll") << 403
                                        << "messages.send_blocked" << QJsonObject{};
        // A channel the user cannot see answers 404 and not 403, so the reply does not give away
        // that it exists.
        QTest::newRow("hidden channel") << "jonas.berg" << channel("moderators") << call(roll, "/roll") << 404
                                        << "messages.channel_not_found" << QJsonObject{};
        // An empty body would be refused for its missing command as well; the missing permission
        // is reported first.
        QTest::newRow("permission before selection")
            << "jonas.berg" << channel("announcements") << QJsonObject{} << 403
            << "messages.operation_forbidden" << QJsonObject{{"permission", "SendMessages"}};
        // The one row that is accepted: the typed name is compared without regard to case.
        QTest::newRow("upper-case name")
            << "jonas.berg" << general << call(roll, "/ROLL 20") << 202 << "" << QJsonObject{};
    }

    void commandRefusals() {
        QFETCH(QString, username);
        QFETCH(QString, channelId);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QJsonObject, metadata);
        const QString newestBefore = newestId(channel("general"));
        const TestHttpReply reply = runCommand(username, channelId, body);
        QVERIFY2(reply.status == status, reply.describe());
        const QString newestAfter = newestId(channel("general"));
        // The reply carries the id of the bot's answer, and that answer is already the newest
        // message when the channel is read right after. There is no need to wait for it.
        if (status == 202) {
            QCOMPARE(newestAfter, reply.json()["messageId"].toString());
            return;
        }
        QCOMPARE(reply.errorCode(), code);
        QCOMPARE(reply.json()["metadata"].toObject(), metadata);
        QCOMPARE(newestAfter, newestBefore); // no bot answered
    }

    void theBotsAnswerInTheChannel() {
        const QString general = channel("general");
        // Both clients join before the first command. One belongs to the user who asks and the
        // other to a bystander, so the answer can be checked at both ends.
        auto ayse = hubIn("ayse.yilmaz", general);
        auto jonas = hubIn("jonas.berg", general);

        // A seed has to be a JSON number, whole and not negative. The last value is 2^32, the
        // first whole number that no longer fits in 32 bits.
        for (const QJsonValue& bad :
             {QJsonValue("7"), QJsonValue(-1), QJsonValue(1.5), QJsonValue(4294967296.0)})
            QCOMPARE(client().send("PUT", "/api/_test/random", json({{"seed", bad}})).status, 400);
        // Fixes the next roll. It has to come right before the command, because another draw in
        // between would use up the first number of the sequence.
        QCOMPARE(client().send("PUT", "/api/_test/random", json({{"seed", 7}})).status, 204);
        // The spaces around the command are there on purpose; they must not stop it from being
        // recognised.
        TestHttpReply reply =
            runCommand("ayse.yilmaz", general,
                       {{"commandId", demoCommandId(kCommunity, "roll")}, {"rawInput", " /roll "}});
        QVERIFY2(reply.status == 202, reply.describe());
        const QString first = reply.json()["messageId"].toString();
        // Everyone in the channel hears it like any message, the one who asked included.
        QVERIFY(jonas->waitFor("NewMessage", "id", first));
        QVERIFY(ayse->waitFor("NewMessage", "id", first));
        const QJsonObject answer = jonas->payloads("NewMessage").last();
        QCOMPARE(answer["authorUsername"].toString(), QStringLiteral("dice-bot"));
        QCOMPARE(answer["authorDisplayName"].toString(), QStringLiteral("Dice Bot"));
        QCOMPARE(answer["channelId"].toString(), general);
        QVERIFY(answer["replyTo"].isNull());
        // Repeats the service's draw with the same generator and seed, so no number has to be
        // written down here. This works as long as the bot draws once for a roll, from 1 to 6 when
        // no sides are given; an extra draw before it would break the match.
        SeededRandom expected;
        expected.reseed(7);
        QCOMPARE(answer["content"].toString(),
                 QStringLiteral("🎲 Ayşe Yılmaz rolled %1 (1–6)").arg(expected.between(1, 6)));

        // The same seed rolls the same again; the bot is the same account.
        freshStart();
        // Seeded again because the first roll has moved the generator on; without this the second
        // roll would be the next number of the sequence.
        QCOMPARE(client().send("PUT", "/api/_test/random", json({{"seed", 7}})).status, 204);
        reply = runCommand("ayse.yilmaz", general,
                           {{"commandId", demoCommandId(kCommunity, "roll")}, {"rawInput", "/roll"}});
        QVERIFY(jonas->waitFor("NewMessage", "id", reply.json()["messageId"].toString()));
        const QJsonObject again = jonas->payloads("NewMessage").last();
        QCOMPARE(again["content"], answer["content"]);
        QCOMPARE(again["authorId"], answer["authorId"]);

        // Game Bot answers its own /roll; a nickname names the one who asked.
        freshStart();
        reply = runCommand(
            "elif-demir", general,
            {{"commandId", demoCommandId(kCommunity, "roll@Game Bot")}, {"rawInput", "/roll 2d6"}});
        QVERIFY2(reply.status == 202, reply.describe());
        QVERIFY(jonas->waitFor("NewMessage", "id", reply.json()["messageId"].toString()));
        const QJsonObject game = jonas->payloads("NewMessage").last();
        QCOMPARE(game["authorUsername"].toString(), QStringLiteral("game-bot"));
        // Just the start is compared. The generator was not seeded for this command, so the dice
        // that follow the colon are not known here.
        QVERIFY2(game["content"].toString().startsWith(QStringLiteral("🎮 Elif ✦ Design rolled 2d6: ")),
                 qPrintable(game["content"].toString()));

        // Helper Bot confirms a reminder, counted from the service's clock.
        freshStart();
        // Read before the command, so the reminder is due 2 hours, or 7'200'000 ms, after this
        // moment plus the time the request takes. The text leaves out the seconds, which can hide
        // almost a minute, and the comparison below allows 120'000 ms either way.
        const qint64 now = serviceNow();
        reply = runCommand("ayse.yilmaz", general,
                           {{"commandId", demoCommandId(kCommunity, "remind")},
                            {"rawInput", "/remind 2h water the plants"}});
        QVERIFY2(reply.status == 202, reply.describe());
        QVERIFY(jonas->waitFor("NewMessage", "id", reply.json()["messageId"].toString()));
        const QString reminder = jonas->payloads("NewMessage").last()["content"].toString();
        // The first word after the command is the time, repeated as typed; the rest of the line is
        // kept together as the text.
        QVERIFY2(reminder.endsWith(QStringLiteral(" UTC (in 2h): water the plants")), qPrintable(reminder));
        // Skips the fixed beginning and takes 16 characters, the length of "yyyy-MM-dd HH:mm".
        QDateTime at = QDateTime::fromString(reminder.mid(QStringLiteral("⏰ Reminder set for ").size(), 16),
                                             QStringLiteral("yyyy-MM-dd HH:mm"));
        // Parsing takes the digits as local time. This keeps the digits and declares them UTC;
        // without it the result would be off by the time zone of the machine running the test.
        at.setTimeSpec(Qt::UTC);
        QVERIFY2(at.isValid(), qPrintable(reminder));
        // Shown to the minute.
        QVERIFY(qAbs(at.toMSecsSinceEpoch() - (now + 7'200'000)) < 120'000);

        // The answers are listed like any message, by their bots.
        const QJsonArray seen =
            client().get(messagesPath(general) + "?limit=4", as("jonas.berg")).json()["messages"].toArray();
        QStringList authors;
        for (const QJsonValue& m : seen)
            authors.append(m["authorUsername"].toString());
        // The four newest messages, oldest first, are the answers to the four commands of this
        // test. They follow each other directly, so the command a user types is not stored as a
        // message of its own.
        QCOMPARE(authors, (QStringList{"dice-bot", "dice-bot", "game-bot", "helper-bot"}));
    }

    void editsKeepTheirRevisionsAndAreAnnounced() {
        const QString general = channel("general");
        auto watcher = hubIn("demo", general);
        const QString id = send("jonas.berg", general, {{"content", "v1"}}).json()["id"].toString();
        const QString path = messagesPath(general) + "/" + id;
        // A refused send has no id, which would turn `path` into another address; the test stops
        // here instead.
        QVERIFY(!id.isEmpty());
        // A message that was not edited has an empty list of revisions, not an error.
        QCOMPARE(client().get(path + "/revisions", as("ayse.yilmaz")).jsonArray(), QJsonArray{});

        // The service's time just after the shift. The first edit cannot be earlier, so this
        // serves as a lower bound for the times checked below.
        const qint64 firstEditAt = advance(60'000);
        TestHttpReply edited = client().patch(path, {{"content", "v2"}}, as("jonas.berg"));
        QVERIFY2(edited.status == 200, edited.describe());
        QVERIFY(watcher->waitFor("MessageUpdated", "id", id));
        advance(60'000);
        edited = client().patch(path, {{"content", "v3"}}, as("jonas.berg"));
        // Waits for the new content and not for the id: the event of the first edit has the same
        // id and would end the wait at once.
        QVERIFY(watcher->waitFor("MessageUpdated", "content", "v3"));
        const QJsonObject announced = watcher->payloads("MessageUpdated").last();
        // The event has to equal the HTTP reply in full, so a client can use either of them to
        // replace its copy.
        QCOMPARE(announced, edited.json());
        QCOMPARE(announced["content"].toString(), QStringLiteral("v3"));
        QVERIFY(msOf(announced["editedAt"]) >= firstEditAt + 60'000);

        // Newest first, each with the content it replaced and when.
        QJsonArray revisions = client().get(path + "/revisions", as("ayse.yilmaz")).jsonArray();
        // Two edits leave two revisions. The current text "v3" is not among them, because a
        // revision holds what an edit replaced.
        QCOMPARE(revisions.size(), 2);
        QCOMPARE(revisions.at(0)["content"].toString(), QStringLiteral("v2"));
        // "v2" was captured at the moment "v3" took its place, so the two times are the same.
        QCOMPARE(revisions.at(0)["capturedAt"], announced["editedAt"]);
        QCOMPARE(revisions.at(1)["content"].toString(), QStringLiteral("v1"));
        QVERIFY(msOf(revisions.at(1)["capturedAt"]) >= firstEditAt);
        QVERIFY(revisions.at(0)["id"].toString() != revisions.at(1)["id"].toString());

        // The same text again succeeds and changes nothing.
        const TestHttpReply same = client().patch(path, {{"content", "v3"}}, as("jonas.berg"));
        QCOMPARE(same.status, 200);
        // Repeating the text leaves the time of the last edit alone, so the message does not look
        // newly edited.
        QCOMPARE(same.json()["editedAt"], announced["editedAt"]);
        QCOMPARE(client().get(path + "/revisions", as("jonas.berg")).jsonArray().size(), 2);

        // Refusals leave the message and its revisions alone.
        const struct {
            const char* username;
            QString path;
            QJsonObject body;
            int status;
            const char* code;
        } refusals[] = {
            {"ayse.yilmaz", path, {{"content", "hijacked"}}, 403, "messages.operation_forbidden"},
            {"demo", path, {{"content", "not even the owner"}}, 403, "messages.operation_forbidden"},
            {"jonas.berg", path, {{"content", QString(4001, 'x')}}, 400, "messages.content_invalid"},
            {"jonas.berg", path, {{"content", true}}, 400, "messages.content_invalid"},
            {"jonas.berg", path, {{"content", "  "}}, 400, "messages.content_required"},
            {"jonas.berg", path, {}, 400, "messages.content_required"},
            {"jonas.berg",
             messagesPath(general) + "/no-such-message",
             {{"content", "x"}},
             404,
             "messages.message_not_found"},
            {"jonas.berg",
             messagesPath(channel("help")) + "/" + id,
             {{"content", "x"}},
             404,
             "messages.message_not_found"},
        };
        for (const auto& refusal : refusals) {
            const TestHttpReply reply = client().patch(refusal.path, refusal.body, as(refusal.username));
            // Ends the whole test at the first row that fails, so the rows after it are not tried
            // then.
            QVERIFY2(reply.status == refusal.status, reply.describe());
            QCOMPARE(reply.errorCode(), QLatin1String(refusal.code));
        }
        revisions = client().get(path + "/revisions", as("jonas.berg")).jsonArray();
        QCOMPARE(revisions.size(), 2);
        const QJsonArray newest =
            client().get(messagesPath(general) + "?limit=1", as("demo")).json()["messages"].toArray();
        // No other message was sent to this channel during the test, so the newest one must still
        // be the edited message, with its last accepted text.
        QCOMPARE(newest[0]["id"].toString(), id);
        QCOMPARE(newest[0]["content"].toString(), QStringLiteral("v3"));

        // Reading revisions takes the history permission; a deleted message has none left.
        QCOMPARE(client().get(path + "/revisions", as("kwame")).errorCode(),
                 QStringLiteral("messages.operation_forbidden"));
        // Comes last because the checks above need the message. Its author asks for the revisions
        // afterwards, having read them before, so the new answer is due to the deletion and not to
        // a missing permission.
        QCOMPARE(client().deleteResource(path, as("jonas.berg")).status, 204);
        QCOMPARE(client().get(path + "/revisions", as("jonas.berg")).errorCode(),
                 QStringLiteral("messages.message_not_found"));
    }
};

// Runs the slots in the order they are declared, on one TestSending object; that is how they come
// to share the service, the sessions and the clock shift.
QTEST_GUILESS_MAIN(TestSending)
#include "tst_localservice_sending.moc"
