/*
 * Runs the local service with the demo seed and its test controls, and checks the message API over
 * HTTP and over hub connections. initTestCase() sets up one service, one client and one session
 * store, which the tests share. Qt Test runs the slots in the order of their declaration and
 * posted data stays, so that order matters: seeded unread counts are checked before anything is
 * posted, and #rust is filled before the history and context tests that look up ids in
 * m_fillerIds.
 */
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "seed/demo_community.h"
#include "seed/demo_messages.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace serviceTest;

namespace {
const QString kCommunity = QStringLiteral("Zephrin Community");
const QString kGameNight = QStringLiteral("Game Night");
const QString kDesignStudio = QStringLiteral("Design Studio");
// A server. The voice channel called Lounge in permissionMatrix_data() belongs to the community
// server instead.
const QString kLounge = QStringLiteral("Open Source Lounge");

// The server is part of the key because channel names repeat: both the community and the game
// night server have a #general.
QString channel(const QString& server, const QString& name) {
    return demoChannelId(server, name);
}

// Keeps the order of the messages, so a comparison of two id lists also checks the sorting.
QStringList idsOf(const QJsonArray& messages) {
    QStringList ids;
    for (const QJsonValue& m : messages)
        ids.append(m["id"].toString());
    return ids;
}
} // namespace

// Channel messages end to end: history and context paging, sending, editing and deleting with
// their permissions, reactions, read states, hub delivery, and the test controls around them.
class TestMessages : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the directory is removed after the service that works
    // in it is gone.
    QTemporaryDir m_dataDir;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    // Built on top of *m_client, so it is declared after the client and is destroyed before it.
    std::unique_ptr<DemoSessions> m_sessions;
    // Filler number n sits at index n - 1. aFilledChannelPagesBackInOrderWithoutGaps() fills the
    // list, and the tests that index it first check that it is not empty.
    QStringList m_fillerIds; // #rust of the lounge, oldest first

    TestHttpClient& client() { return *m_client; }

    // Request headers that make a call run as this user. A user outside the seed has to be handed
    // to m_sessions->remember() first, as permissionMatrix() does for "stranger".
    TestHeaders as(const QString& username) { return m_sessions->as(username); }

    // The caller owns the connection. Tests that expect channel or server events call JoinChannel
    // or JoinServer on it before they cause the event.
    std::unique_ptr<HubTestClient> hubFor(const QString& username) {
        return openDemoHub(m_service->baseUrl(), *m_sessions, username);
    }

    // Posted through the test controls: any author, announced like a real message.
    QJsonObject postAs(const QString& username, const QString& channelId, const QString& content,
                       const QString& replyTo = {}) {
        // The result is the JSON of the new message, from which callers mostly take the id. No
        // headers from as() are passed, so the author is simply the name in the arguments.
        return postThroughTestControls(client(), username, channelId, content, replyTo);
    }

    // The query is appended as it stands, so it has to bring its own question mark; an empty one
    // asks for the newest page with the default limit.
    QJsonObject page(const QString& channelId, const QString& query, const QString& username = "demo") {
        const TestHttpReply reply = client().get(messagesPath(channelId) + query, as(username));
        // QCOMPARE returns from the function without a value and so does not fit a helper with a
        // result. The warning puts the cause in the log, and the caller's own checks then fail.
        if (reply.status != 200)
            qWarning("history: %s", reply.describe().constData());
        return reply.json();
    }

    // Every listed message of a channel, walking back page by page.
    QJsonArray wholeHistory(const QString& channelId, const QString& username = "demo") {
        QJsonArray all;
        QString before;
        // The bound ends the walk even if the service kept reporting more: 1000 pages of 100 allow
        // for 100,000 messages.
        for (int guard = 0; guard < 1000; ++guard) {
            const QJsonObject p = page(
                channelId, "?limit=100" + (before.isEmpty() ? QString() : "&before=" + before), username);
            // Within a page the oldest message comes first, and each further page is older than
            // what was collected so far, so the new page goes in front. With 250 messages the
            // pages are 151 to 250, 51 to 150 and 1 to 50.
            QJsonArray merged = p["messages"].toArray();
            for (const QJsonValue& m : all)
                merged.append(m);
            all = merged;
            if (!p["hasMore"].toBool())
                break;
            // The cursor is exclusive: the next page ends just before this message, so nothing is
            // listed twice.
            before = p["oldestId"].toString();
        }
        return all;
    }

    // Hands back the body without looking at the status. A test about a refusal sends the request
    // itself, as hiddenChannelsStayOutOfReadStates() does.
    QJsonObject readState(const QString& channelId, const QString& username = "demo") {
        return client().get("/api/channels/" + channelId + "/read-state", as(username)).json();
    }

    // Returns the whole reply, since callers look at either the new read state or the error code.
    TestHttpReply acknowledge(const QString& channelId, const QString& messageId,
                              const QString& username = "demo") {
        return client().send("PUT", "/api/channels/" + channelId + "/read-state",
                             json({{"lastReadMessageId", messageId}}), as(username));
    }

    // PUT adds a reaction and DELETE takes it away. The path ends in "me", so the headers decide
    // whose reaction it is, and the body names the emoji for both methods.
    TestHttpReply react(const QByteArray& method, const QString& channelId, const QString& messageId,
                        const QJsonObject& body, const QString& username) {
        return client().send(method, messagesPath(channelId) + "/" + messageId + "/reactions/me", json(body),
                             as(username));
    }

    // Maps channel ids to unread counts for one server. A channel the service leaves out has no
    // entry, which callers tell from a count of 0 with contains() or a default of -1.
    QHash<QString, int> unreadCounts(const QString& server, const QString& username = "demo") {
        QHash<QString, int> counts;
        const TestHttpReply reply =
            client().get("/api/servers/" + demoServerId(server) + "/read-states", as(username));
        for (const QJsonValue& state : reply.jsonArray())
            counts.insert(state["channelId"].toString(), state["unreadCount"].toInt());
        return counts;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dataDir.isValid());
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"},
                                                          m_dataDir.path());
        QString error;
        // The client takes its base URL from the service, so the service is started first. If this
        // check fails, Qt Test skips the test functions, and the message shows why the start
        // failed.
        QVERIFY2(startRestrictedDemo(*m_service, &error), qPrintable(error));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
    }

    // The unread number belongs to the one named channel, while entries counts the channels listed
    // for the whole server. That is why both community rows expect 7.
    void theSeedGivesDemoItsUnreadCounts_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("unreadChannel");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("entries");
        QTest::newRow("community, #general") << kCommunity << "general" << 3 << 7;
        QTest::newRow("community, #help") << kCommunity << "help" << 12 << 7;
        QTest::newRow("game night") << kGameNight << "looking-for-group" << 5 << 4;
        QTest::newRow("lounge") << kLounge << "releases" << 1 << 4;
        // Demo joined 30 days ago; the older history there never counts.
        QTest::newRow("design studio") << kDesignStudio << "critique" << 3 << 2;
    }

    // Compares three views of the same fact: the list for the server, the read state of the single
    // channel, and the history itself.
    void theSeedGivesDemoItsUnreadCounts() {
        QFETCH(QString, server);
        QFETCH(QString, unreadChannel);
        QFETCH(int, unread);
        QFETCH(int, entries);
        const QHash<QString, int> counts = unreadCounts(server);
        QCOMPARE(counts.size(), entries); // every text channel demo may view, voice ones not
        // With -1 as the default, a channel missing from the list cannot pass for one with no
        // unread messages.
        QCOMPARE(counts.value(channel(server, unreadChannel), -1), unread);
        const QJsonObject state = readState(channel(server, unreadChannel));
        QCOMPARE(state["unreadCount"].toInt(), unread);
        // Asking for exactly as many messages as are unread makes the first unread one the first
        // of the page: with 3 unread, limit=3 returns the last three, oldest first. This needs at
        // least one unread message, which the rows all have.
        const QJsonArray newest =
            page(channel(server, unreadChannel), "?limit=" + QString::number(unread))["messages"].toArray();
        QCOMPARE(state["firstUnreadMessageId"].toString(), newest.first()["id"].toString());
        QCOMPARE(state["firstUnreadAt"].toString(), newest.first()["createdAt"].toString());
    }

    // Walks the complete history once, collects counts and flags on the way, and compares them
    // after the loop. The exact numbers hold because this test runs before others post to
    // #general.
    void theSeededGeneralHistoryHasEveryKindOfMessage() {
        const QJsonArray history = wholeHistory(channel(kCommunity, "general"));
        // One of the seeded messages is deleted and no longer listed.
        QCOMPARE(history.size(), kDemoGeneralMessageCount - 1);
        // Would come out smaller than the history if two pages overlapped and returned the same
        // message twice.
        QSet<QString> ids;
        QString previous;
        int pinned = 0, edited = 0, quotesDeleted = 0, forwarded = 0, turkish = 0;
        bool link = false, everyone = false, roleMention = false, demoMention = false, demoReacted = false;
        for (const QJsonValue& value : history) {
            const QJsonObject m = value.toObject();
            ids.insert(m["id"].toString());
            // Timestamps are compared as text, which matches their order in time as long as they
            // share one format. Equal timestamps are allowed, and the empty start value sorts
            // before the first one.
            QVERIFY2(previous <= m["createdAt"].toString(), qPrintable(m["createdAt"].toString()));
            previous = m["createdAt"].toString();
            const QString content = m["content"].toString();
            // The service sends a string when the message is pinned and no string otherwise, so
            // the type alone answers the question. editedAt below works the same way.
            pinned += m["pinnedAt"].isString() ? 1 : 0;
            edited += m["editedAt"].isString() ? 1 : 0;
            forwarded += m["forwardedFrom"]["channelName"].toString() == "announcements" ? 1 : 0;
            turkish += content.contains(QStringLiteral("ı")) ? 1 : 0;
            // A reply to a deleted message keeps the author's name in its quote, but the quoted
            // text must be empty.
            if (m["replyTo"]["isDeleted"].toBool()) {
                ++quotesDeleted;
                QVERIFY(!m["replyTo"]["authorDisplayName"].toString().isEmpty());
                QCOMPARE(m["replyTo"]["content"].toString(), QString());
            }
            // The address itself ends in a parenthesis and is followed by another one and a full
            // stop, so the content has to come back unchanged for this to match.
            link |= content.contains("https://en.wikipedia.org/wiki/Qt_(software)).");
            everyone |= content.contains("@everyone");
            // A role mention is written with <@& before the id, a user mention with just <@.
            roleMention |= content.contains("<@&" + demoRoleId(kCommunity, "Moderator") + ">");
            demoMention |= content.contains("<@" + demoUserId("demo") + ">");
            // wholeHistory() reads as demo by default, so the current user in these reactions is
            // demo.
            for (const QJsonValue& r : m["reactions"].toArray())
                demoReacted |= r["reactedByCurrentUser"].toBool();
        }
        QCOMPARE(ids.size(), history.size());
        QCOMPARE(pinned, 3);
        QCOMPARE(edited, 4);
        QCOMPARE(forwarded, 1);
        QVERIFY(quotesDeleted >= 1);
        QVERIFY(turkish > 0);
        QVERIFY(link && everyone && roleMention && demoMention && demoReacted);

        // #showcase is still empty at this point; sendingChecksTheContent() and later tests post
        // there. An empty page has no cursor to offer, so oldestId is null.
        const QJsonObject empty = page(channel(kCommunity, "showcase"), {});
        QCOMPARE(empty["messages"].toArray().size(), 0);
        QCOMPARE(empty["hasMore"].toBool(), false);
        QVERIFY(empty["oldestId"].isNull());
    }

    // Fills #rust with 10,000 numbered messages and pages back through all of them. The ids
    // gathered here are what the history and context tests compare against.
    void aFilledChannelPagesBackInOrderWithoutGaps() {
        const QString rust = channel(kLounge, "rust");
        const TestHttpReply filled = client().post("/api/_test/channels/" + rust + "/fill",
                                                   {{"count", 10000}, {"authorUsername", "mateo"}});
        QVERIFY2(filled.status == 200, filled.describe());
        QCOMPARE(filled.json()["count"].toInt(), 10000);

        // All share one timestamp: only the service's own order can keep them straight.
        QString before;
        // Collected oldest page first: each page is put in front, so pages.first() is the one
        // fetched last.
        QList<QJsonObject> pages;
        do {
            pages.prepend(page(rust, "?limit=100" + (before.isEmpty() ? QString() : "&before=" + before)));
            // oldestId has to name the first message of its page, because the next request
            // continues from there.
            QCOMPARE(pages.first()["oldestId"].toString(), pages.first()["messages"][0]["id"].toString());
            before = pages.first()["oldestId"].toString();
        } while (pages.first()["hasMore"].toBool() && pages.size() < 200);
        // 10,000 messages at 100 a page make exactly 100 pages. The last one is full and must
        // still report hasMore as false, or an empty page 101 would follow. The limit of 200 in
        // the loop ends the walk if hasMore never turned false.
        QCOMPARE(pages.size(), 100);
        // The size of this list gives the expected filler number below, so it has to start empty.
        m_fillerIds.clear();
        for (const QJsonObject& p : pages) {
            for (const QJsonValue& m : p["messages"].toArray()) {
                // With 99 ids collected the next message must be "Filler 100". A gap, a duplicate
                // or a swap therefore fails at the first wrong message.
                QCOMPARE(m["content"].toString(), QStringLiteral("Filler %1").arg(m_fillerIds.size() + 1));
                QCOMPARE(m["authorUsername"].toString(), QStringLiteral("mateo"));
                m_fillerIds.append(m["id"].toString());
            }
        }
        // The ids reported by the fill must be the two ends of the walked history.
        QCOMPARE(m_fillerIds.first(), filled.json()["firstId"].toString());
        QCOMPARE(m_fillerIds.last(), filled.json()["lastId"].toString());
        // Nobody was told: a fill is silent, and it counts as unread like any message.
        QCOMPARE(readState(rust)["unreadCount"].toInt(), 10000);
    }

    // A number in braces stands for the id of that filler, and {general} for a message of another
    // channel; historyQueries() puts the real ids in. lastFiller is the number of the newest
    // message expected on the page.
    void historyQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("lastFiller");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("default limit") << "" << 200 << 50 << "10000" << true;
        QTest::newRow("limit 7") << "?limit=7" << 200 << 7 << "10000" << true;
        // Numbers outside the range are moved to its nearest end, 1 or 100, and are not an error.
        QTest::newRow("limit 0 is 1") << "?limit=0" << 200 << 1 << "10000" << true;
        QTest::newRow("negative limit is 1") << "?limit=-5" << 200 << 1 << "10000" << true;
        QTest::newRow("large limit is 100") << "?limit=5000" << 200 << 100 << "10000" << true;
        // Exactly 100 messages are older than number 101, so the page is full and yet nothing is
        // left before it.
        QTest::newRow("before the 101st") << "?limit=100&before={101}" << 200 << 100 << "100" << false;
        QTest::newRow("before the 3rd") << "?before={3}" << 200 << 2 << "2" << false;
        // The oldest message is a valid cursor: the answer is an empty page with status 200, not
        // an error.
        QTest::newRow("before the first") << "?before={1}" << 200 << 0 << "" << false;
        // Unlike a number out of range, text that is no number is refused.
        QTest::newRow("limit not a number") << "?limit=ten" << 400 << 0 << "" << false;
        QTest::newRow("unknown before")
            << "?before=00000000-0000-0000-0000-000000000000" << 400 << 0 << "" << false;
        // The message exists, but a cursor must belong to the channel being read.
        QTest::newRow("before from another channel") << "?before={general}" << 400 << 0 << "" << false;
    }

    void historyQueries() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(QString, lastFiller);
        QFETCH(bool, hasMore);
        // The list is empty when this test is run on its own. Failing here comes before an index
        // past the end of the list.
        QVERIFY(!m_fillerIds.isEmpty());
        for (const int n : {1, 3, 101})
            query.replace(QStringLiteral("{%1}").arg(n), m_fillerIds[n - 1]);
        query.replace("{general}", demoMessageId(kCommunity, "general", 0));

        // Does not go through page(), because the refused rows need the status and the error code.
        const TestHttpReply reply = client().get(messagesPath(channel(kLounge, "rust")) + query, as("demo"));
        QCOMPARE(reply.status, status);
        if (status != 200) {
            QCOMPARE(reply.errorCode(), QStringLiteral("messages.request_invalid"));
            return;
        }
        const QJsonArray messages = reply.json()["messages"].toArray();
        QCOMPARE(messages.size(), size);
        QCOMPARE(reply.json()["hasMore"].toBool(), hasMore);
        // The newest message together with the size fixes which stretch of the history was
        // returned.
        if (size > 0)
            QCOMPARE(messages.last()["content"].toString(), "Filler " + lastFiller);
        else
            QVERIFY(reply.json()["oldestId"].isNull());
    }

    // The first and last columns are filler numbers and both belong to the window. hasOlder says
    // whether a filler before the first one remains.
    void contextWindows_data() {
        QTest::addColumn<int>("target"); // filler number
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("hasOlder");
        // Without parameters there are 25 messages on either side: 5000 - 25 = 4975 and 5000 + 25
        // = 5025, which is 51 with the target.
        QTest::newRow("middle, defaults") << 5000 << "" << 4975 << 5025 << true;
        // Only nine messages are older than number 10, so the window starts at 1. The missing ones
        // are not made up for on the newer side, which still ends at 10 + 25 = 35.
        QTest::newRow("near the start") << 10 << "?before=25&after=25" << 1 << 35 << false;
        // 26 - 25 = 1, so the window reaches the very first message and nothing older is left. The
        // next row is one further on: 27 - 25 = 2 leaves number 1 outside, and hasOlder turns
        // true.
        QTest::newRow("exactly enough older") << 26 << "?before=25&after=0" << 1 << 26 << false;
        QTest::newRow("one more older") << 27 << "?before=25&after=0" << 2 << 27 << true;
        // 9990 + 25 would be 10015, so the window stops at the last message, 10000.
        QTest::newRow("near the end") << 9990 << "?before=25&after=25" << 9965 << 10000 << true;
        // 1000 is cut to 100 and -3 raised to 0, so the window runs from 5000 - 100 = 4900 to the
        // target itself.
        QTest::newRow("counts clamped") << 5000 << "?before=1000&after=-3" << 4900 << 5000 << true;
    }

    void contextWindows() {
        QFETCH(int, target);
        QFETCH(QString, query);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, hasOlder);
        QVERIFY(!m_fillerIds.isEmpty());
        const QString id = m_fillerIds[target - 1];
        const TestHttpReply reply =
            client().get(messagesPath(channel(kLounge, "rust")) + "/" + id + "/context" + query, as("demo"));
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonArray messages = reply.json()["messages"].toArray();
        QCOMPARE(reply.json()["messageId"].toString(), id);
        QCOMPARE(reply.json()["hasOlder"].toBool(), hasOlder);
        // Turns filler numbers into list positions: 4975 to 5025 becomes mid(4974, 51). Comparing
        // whole id lists checks membership and order at once.
        QCOMPARE(idsOf(messages), m_fillerIds.mid(first - 1, last - first + 1));
    }

    // A message in another channel and an id that does not exist get the same answer, so the reply
    // does not reveal which of the two it was. As a history cursor, such ids lead to status 400
    // instead.
    void contextOfAMessageElsewhereIsNotFound() {
        for (const QString& id :
             {demoMessageId(kCommunity, "general", 5), QStringLiteral("no-such-message")}) {
            const TestHttpReply reply =
                client().get(messagesPath(channel(kLounge, "rust")) + "/" + id + "/context", as("demo"));
            QCOMPARE(reply.status, 404);
            QCOMPARE(reply.errorCode(), QStringLiteral("messages.message_not_found"));
        }
    }

    void fillRefusesBadInput_data() {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no count") << channel(kLounge, "rust") << QJsonObject{} << 400;
        QTest::newRow("count zero") << channel(kLounge, "rust") << QJsonObject{{"count", 0}} << 400;
        // The count is valid here, so the unknown author is what has to be refused.
        QTest::newRow("unknown author")
            << channel(kLounge, "rust") << QJsonObject{{"count", 1}, {"authorUsername", "nobody"}} << 404;
        // A voice channel holds no messages and is answered as not found.
        QTest::newRow("voice channel")
            << channel(kLounge, "Office hours") << QJsonObject{{"count", 1}} << 404;
    }

    void fillRefusesBadInput() {
        QFETCH(QString, channelId);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // Sent without a user's headers, like the other calls to the test controls in this class.
        QCOMPARE(client().post("/api/_test/channels/" + channelId + "/fill", body).status, status);
    }

    // Two kinds of refusal are kept apart. A channel the user may not see answers 404 with the
    // same code as one that does not exist, so its existence stays hidden; a visible channel where
    // one permission is missing answers 403.
    void permissionMatrix_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("channelName"); // in the community server, or a raw id
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString forbidden = "messages.operation_forbidden";
        const QString notFound = "messages.channel_not_found";
        QTest::newRow("read: member") << "jonas.berg"
                                      << "general"
                                      << "read" << 200 << "";
        QTest::newRow("read: send-only channel") << "jonas.berg"
                                                 << "announcements"
                                                 << "read" << 200 << "";
        QTest::newRow("read: hidden channel") << "jonas.berg"
                                              << "moderators"
                                              << "read" << 404 << notFound;
        QTest::newRow("read: moderator sees staff") << "liam_oconnor"
                                                    << "moderators"
                                                    << "read" << 200 << "";
        // kwame can see the channel but not its past. The row "post: without history" shows that
        // sending is still allowed to him.
        QTest::newRow("read: no history permission") << "kwame"
                                                     << "general"
                                                     << "read" << 403 << forbidden;
        QTest::newRow("read: context without history") << "kwame"
                                                       << "general"
                                                       << "context" << 403 << forbidden;
        QTest::newRow("read: stranger") << "stranger"
                                        << "general"
                                        << "read" << 404 << notFound;
        QTest::newRow("read: voice channel") << "demo"
                                             << "Lounge"
                                             << "read" << 404 << notFound;
        // permissionMatrix() removes the leading # and uses the rest as a channel id without
        // looking it up.
        QTest::newRow("read: no such channel") << "demo"
                                               << "#no-such-channel"
                                               << "read" << 404 << notFound;
        QTest::newRow("post: member") << "jonas.berg"
                                      << "general"
                                      << "post" << 201 << "";
        QTest::newRow("post: denied by a channel rule") << "jonas.berg"
                                                        << "announcements"
                                                        << "post" << 403 << forbidden;
        // The same channel refuses jonas.berg in the row above, so this permission has to come
        // from the user's role.
        QTest::newRow("post: allowed again for a role") << "liam_oconnor"
                                                        << "announcements"
                                                        << "post" << 201 << "";
        QTest::newRow("post: hidden channel") << "jonas.berg"
                                              << "moderators"
                                              << "post" << 404 << notFound;
        QTest::newRow("post: without history") << "kwame"
                                               << "general"
                                               << "post" << 201 << "";
        // A time-out has its own error code, which lets a client tell it from a missing
        // permission.
        QTest::newRow("post: timed out") << "sofia.rossi"
                                         << "general"
                                         << "post" << 403 << "messages.send_blocked";
        QTest::newRow("post: stranger") << "stranger"
                                        << "general"
                                        << "post" << 404 << notFound;
        QTest::newRow("edit: author") << "jonas.berg"
                                      << "general"
                                      << "edit" << 200 << "";
        // demo may delete this author's message, as a later row shows, but changing its text is
        // left to the author.
        QTest::newRow("edit: not even the owner") << "demo"
                                                  << "general"
                                                  << "edit" << 403 << forbidden;
        QTest::newRow("delete: author") << "jonas.berg"
                                        << "general"
                                        << "delete" << 204 << "";
        QTest::newRow("delete: ManageMessages") << "liam_oconnor"
                                                << "general"
                                                << "delete" << 204 << "";
        QTest::newRow("delete: the owner") << "demo"
                                           << "general"
                                           << "delete" << 204 << "";
        QTest::newRow("delete: another member") << "ayse.yilmaz"
                                                << "general"
                                                << "delete" << 403 << forbidden;
        // The message exists, yet the answer speaks of the channel: someone outside the server
        // learns of neither.
        QTest::newRow("delete: stranger") << "stranger"
                                          << "general"
                                          << "delete" << 404 << notFound;
    }

    void permissionMatrix() {
        QFETCH(QString, username);
        QFETCH(QString, channelName);
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, code);
        // The extra user is registered by the first row that needs it, and later rows reuse the
        // session. The rows can therefore also run singly or in another selection.
        if (username == "stranger" && !m_sessions->has(username)) {
            const TestHttpReply registered = registerUser(client(), "stranger");
            QVERIFY2(registered.status == 200, registered.describe());
            // Stores the session from the registration reply, without which as("stranger") would
            // have nothing to work with.
            m_sessions->remember(username, registered.json());
        }
        const QString channelId =
            channelName.startsWith('#') ? channelName.mid(1) : channel(kCommunity, channelName);
        const QString path = messagesPath(channelId);
        // Edits and deletes act on a fresh message by jonas.berg.
        const QString target =
            operation == "edit" || operation == "delete" || operation == "context"
                ? postAs("jonas.berg", channelId, "target of " + operation)["id"].toString()
                : QString();

        // The last branch takes whatever is not named before it, which in the table is just
        // "delete".
        TestHttpReply reply;
        if (operation == "read")
            reply = client().get(path, as(username));
        else if (operation == "context")
            reply = client().get(path + "/" + target + "/context", as(username));
        else if (operation == "post")
            reply = client().post(path, {{"content", "hello from " + username}}, as(username));
        else if (operation == "edit")
            reply = client().patch(path + "/" + target, {{"content", "edited by " + username}}, as(username));
        else
            reply = client().deleteResource(path + "/" + target, as(username));
        QVERIFY2(reply.status == status, reply.describe());
        // Rows that expect success leave the code empty, as there is no error to compare.
        if (!code.isEmpty())
            QCOMPARE(reply.errorCode(), code);
        // Without a session the answer is 401 for hidden and unknown channels too, so being signed
        // in is required before anything about the channel is told.
        QCOMPARE(client().get(path).status, 401);
    }

    // content_required stands for text that is missing or blank, content_invalid for text that is
    // too long or not a string.
    void sendingChecksTheContent_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << QJsonObject{{"content", "hi"}} << 201 << "";
        // The limit is inclusive: 4000 characters pass and 4001 do not.
        QTest::newRow("at the length limit") << QJsonObject{{"content", QString(4000, 'a')}} << 201 << "";
        QTest::newRow("over the length limit")
            << QJsonObject{{"content", QString(4001, 'a')}} << 400 << "messages.content_invalid";
        QTest::newRow("empty") << QJsonObject{{"content", ""}} << 400 << "messages.content_required";
        QTest::newRow("blank") << QJsonObject{{"content", " \n\t "}} << 400 << "messages.content_required";
        QTest::newRow("absent") << QJsonObject{} << 400 << "messages.content_required";
        QTest::newRow("not text") << QJsonObject{{"content", 42}} << 400 << "messages.content_invalid";
        QTest::newRow("reply to nothing") << QJsonObject{{"content", "re"}, {"replyToMessageId", "nope"}}
                                          << 400 << "messages.reply_target_not_found";
        // The quoted message exists, but in #help. A reply has to stay within its channel, and the
        // code is the same as for an unknown id.
        QTest::newRow("reply to another channel")
            << QJsonObject{{"content", "re"}, {"replyToMessageId", demoMessageId(kCommunity, "help", 0)}}
            << 400 << "messages.reply_target_not_found";
    }

    void sendingChecksTheContent() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString path = messagesPath(channel(kCommunity, "showcase"));
        const TestHttpReply sent = client().post(path, body, as("jonas.berg"));
        QVERIFY2(sent.status == status, sent.describe());
        if (status != 201) {
            QCOMPARE(sent.errorCode(), code);
            // Tries the refused body once more as an edit. The target is a new message by the same
            // user, so a missing permission cannot be the reason for the refusal.
            const TestHttpReply edit = client().patch(
                path + "/" + postAs("jonas.berg", channel(kCommunity, "showcase"), "x")["id"].toString(),
                body, as("jonas.berg"));
            // An edit is held to the same rules, except that it has no reply to check.
            if (!body.contains("replyToMessageId"))
                QCOMPARE(edit.errorCode(), code);
            return;
        }
        const QJsonObject m = sent.json();
        QCOMPARE(m["content"], body["content"]);
        QCOMPARE(m["authorUsername"].toString(), QStringLiteral("jonas.berg"));
        QCOMPARE(m["authorDisplayName"].toString(), QStringLiteral("Jonas Berg"));
        QCOMPARE(m["channelId"].toString(), channel(kCommunity, "showcase"));
        // 36 characters is the length of a UUID written with hyphens: 32 digits and 4 hyphens.
        QCOMPARE(m["id"].toString().size(), 36);
        // The Z marks the time as UTC.
        QVERIFY(m["createdAt"].toString().endsWith('Z'));
        // isNull() is false for a missing key, which Qt reports as undefined. These fields must
        // therefore be present and hold an explicit null.
        for (const char* empty : {"editedAt", "pinnedAt", "replyTo", "forwardedFrom", "linkPreview", "poll"})
            QVERIFY2(m[empty].isNull(), empty);
        QCOMPARE(m["attachments"].toArray().size(), 0);
        QCOMPARE(m["reactions"].toArray().size(), 0);
        QCOMPARE(m["isDeleted"].toBool(), false);
    }

    void anEditIsMarkedAndAnnounced() {
        const QString general = channel(kCommunity, "general");
        auto watcher = hubFor("demo");
        // Joined before the message is sent, because the event could otherwise go out before this
        // connection is in the group.
        QVERIFY(watcher->invoke("JoinChannel", general));
        const QString id = client()
                               .post(messagesPath(general), {{"content", "frist"}}, as("jonas.berg"))
                               .json()["id"]
                               .toString();
        // Makes sure the connection receives events of this channel before the edit is tested.
        QVERIFY(watcher->waitFor("NewMessage", "id", id));

        const TestHttpReply edited =
            client().patch(messagesPath(general) + "/" + id, {{"content", "first"}}, as("jonas.berg"));
        QVERIFY2(edited.status == 200, edited.describe());
        QCOMPARE(edited.json()["content"].toString(), QStringLiteral("first"));
        QVERIFY(edited.json()["editedAt"].isString());
        // The hub event comes over another connection than the HTTP reply, so it may arrive later
        // and has to be waited for.
        QVERIFY(watcher->waitFor("MessageUpdated", "id", id));
        QCOMPARE(watcher->payloads("MessageUpdated").last()["content"].toString(), QStringLiteral("first"));

        // Saving the same text again changes nothing.
        const TestHttpReply same =
            client().patch(messagesPath(general) + "/" + id, {{"content", "first"}}, as("jonas.berg"));
        // Compares the edit times themselves, so a second edit that stamped the message again
        // would show up here.
        QCOMPARE(same.json()["editedAt"], edited.json()["editedAt"]);
    }

    // Deletes a message that two others quote, and checks the events, the stripped quote, the
    // listing, the unread count, and what can still be done with the deleted id.
    void deletingAQuotedMessageSendsItsRepliesAgain() {
        const QString showcase = channel(kCommunity, "showcase");
        auto watcher = hubFor("demo");
        QVERIFY(watcher->invoke("JoinChannel", showcase));
        // Sits directly before the quoted message, so it is the expected answer when the deleted
        // id is used as a cursor further down.
        const QString before = postAs("mateo", showcase, "an older message")["id"].toString();
        const QString quoted = postAs("ayse.yilmaz", showcase, "Yarın toplantı var mı?")["id"].toString();
        const QString firstReply = postAs("jonas.berg", showcase, "Yes, at ten", quoted)["id"].toString();
        const QJsonObject second = postAs("kwame", showcase, "Evet", quoted);
        const QString secondReply = second["id"].toString();
        QCOMPARE(second["replyTo"]["content"].toString(), QStringLiteral("Yarın toplantı var mı?"));
        // This is the last of the four messages, so the events of the posts are in before the
        // deletion starts.
        QVERIFY(watcher->waitFor("NewMessage", "id", secondReply));
        // Taken after all the posts, so that the deletion is the only change between the two
        // counts.
        const int unreadBefore = readState(showcase)["unreadCount"].toInt();

        QCOMPARE(client().deleteResource(messagesPath(showcase) + "/" + quoted, as("ayse.yilmaz")).status,
                 204);
        // The update of the second reply is expected last; once it is in, the events before it can
        // be compared as a finished list.
        QVERIFY(watcher->waitFor("MessageUpdated", "id", secondReply));
        // The deletion first, then each reply once, quoting a deleted message by its author.
        QStringList sequence;
        for (const HubTestClient::Event& event : watcher->events()) {
            // A deletion carries the id as messageId, the message events as id.
            const QString id = event.payload.contains("messageId") ? event.payload["messageId"].toString()
                                                                   : event.payload["id"].toString();
            // The NewMessage events of the same ids came before the deletion and are left out, as
            // are events about other messages.
            if (event.name != "NewMessage" && (id == quoted || id == firstReply || id == secondReply))
                sequence.append(event.name + ":" +
                                (id == quoted       ? "quoted"
                                 : id == firstReply ? "first"
                                                    : "second"));
        }
        // An exact comparison, so an event sent twice fails the test just like a wrong order.
        QCOMPARE(sequence,
                 (QStringList{"MessageDeleted:quoted", "MessageUpdated:first", "MessageUpdated:second"}));
        // Compares the whole object: a deletion carries these two ids and nothing of the message's
        // content.
        QCOMPARE(watcher->payloads("MessageDeleted").last(),
                 (QJsonObject{{"messageId", quoted}, {"channelId", showcase}}));
        const QJsonObject reply = watcher->payloads("MessageUpdated").last()["replyTo"].toObject();
        QCOMPARE(reply["isDeleted"].toBool(), true);
        QCOMPARE(reply["authorDisplayName"].toString(), QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(reply["authorId"].toString(), demoUserId("ayse.yilmaz"));
        QCOMPARE(reply["content"].toString(), QString());

        // Gone from listings and counts; its position still works as a cursor.
        const QJsonArray listed = page(showcase, {})["messages"].toArray();
        QVERIFY(!idsOf(listed).contains(quoted));
        // The message was written by ayse.yilmaz and unread for demo, so its deletion lowers the
        // count by exactly one.
        QCOMPARE(readState(showcase)["unreadCount"].toInt(), unreadBefore - 1);
        const QJsonArray older = page(showcase, "?before=" + quoted)["messages"].toArray();
        QCOMPARE(older.last()["id"].toString(), before);
        // Edit and deletion are tried by the message's own author, so the 404 comes from the
        // deletion and not from a missing permission.
        for (const TestHttpReply& r :
             {client().get(messagesPath(showcase) + "/" + quoted + "/context", as("demo")),
              client().patch(messagesPath(showcase) + "/" + quoted, {{"content", "back"}}, as("ayse.yilmaz")),
              client().deleteResource(messagesPath(showcase) + "/" + quoted, as("ayse.yilmaz")),
              react("PUT", showcase, quoted, {{"unicodeEmoji", "👍"}}, "demo")}) {
            QCOMPARE(r.status, 404);
            QCOMPARE(r.errorCode(), QStringLiteral("messages.message_not_found"));
        }
        // A deleted message cannot be quoted anew. The code is the one for an unknown reply
        // target.
        QCOMPARE(
            client()
                .post(messagesPath(showcase), {{"content", "re"}, {"replyToMessageId", quoted}}, as("demo"))
                .errorCode(),
            QStringLiteral("messages.reply_target_not_found"));
    }

    // Follows one message through adding, repeating and removing reactions by two users, with a
    // hub connection for each, and ends with bodies that must be refused.
    void reactionsAreCountedPerEmojiAndMarkedPerViewer() {
        const QString showcase = channel(kCommunity, "showcase");
        const QString id = postAs("jonas.berg", showcase, "React to me")["id"].toString();
        auto demoHub = hubFor("demo");
        auto ayseHub = hubFor("ayse.yilmaz");
        // Both join just the server, not the channel, so the reaction events have to reach them
        // through the server group.
        QVERIFY(demoHub->invoke("JoinServer", demoServerId(kCommunity)));
        QVERIFY(ayseHub->invoke("JoinServer", demoServerId(kCommunity)));

        TestHttpReply reply = react("PUT", showcase, id, {{"unicodeEmoji", "👍"}}, "demo");
        QVERIFY2(reply.status == 200, reply.describe());
        // The whole array is compared, which fixes the field names too: a unicode emoji has itself
        // as its key, and customEmoji is present but null.
        QCOMPARE(reply.json()["reactions"].toArray(),
                 (QJsonArray{QJsonObject{{"key", "👍"},
                                         {"kind", "unicode"},
                                         {"unicodeEmoji", "👍"},
                                         {"customEmoji", QJsonValue()},
                                         {"count", 1},
                                         {"reactedByCurrentUser", true}}}));
        // Waiting comes first, because payloads().last() below needs at least one event in the
        // list.
        QVERIFY(demoHub->waitFor("MessageReactionUpdated", "messageId", id));
        QVERIFY(ayseHub->waitFor("MessageReactionUpdated", "messageId", id));
        // The same event, told to each listener about their own reaction.
        QCOMPARE(demoHub->payloads("MessageReactionUpdated")
                     .last()["reactions"][0]["reactedByCurrentUser"]
                     .toBool(),
                 true);
        QCOMPARE(ayseHub->payloads("MessageReactionUpdated")
                     .last()["reactions"][0]["reactedByCurrentUser"]
                     .toBool(),
                 false);
        QCOMPARE(ayseHub->payloads("MessageReactionUpdated").last()["channelId"].toString(), showcase);

        // Reacting twice counts once; {emoji} works as well as {unicodeEmoji}.
        QCOMPARE(react("PUT", showcase, id, {{"emoji", "👍"}}, "ayse.yilmaz")
                     .json()["reactions"][0]["count"]
                     .toInt(),
                 2);
        // ayse.yilmaz already reacted through {emoji} above. The repeated PUT is accepted, and the
        // count stays at 2.
        QCOMPARE(react("PUT", showcase, id, {{"unicodeEmoji", "👍"}}, "ayse.yilmaz")
                     .json()["reactions"][0]["count"]
                     .toInt(),
                 2);
        // A different emoji gets an entry of its own, listed after the earlier one.
        reply = react("PUT", showcase, id, {{"unicodeEmoji", "🎉"}}, "ayse.yilmaz");
        QCOMPARE(reply.json()["reactions"].toArray().size(), 2);
        QCOMPARE(reply.json()["reactions"][1]["key"].toString(), QStringLiteral("🎉"));

        // Takes away one of two reactions: the count drops to 1, and the flag is false because the
        // reply is worded for demo, who no longer reacts.
        reply = react("DELETE", showcase, id, {{"unicodeEmoji", "👍"}}, "demo");
        QCOMPARE(reply.json()["reactions"][0]["count"].toInt(), 1);
        QCOMPARE(reply.json()["reactions"][0]["reactedByCurrentUser"].toBool(), false);
        reply = react("DELETE", showcase, id, {{"unicodeEmoji", "👍"}}, "ayse.yilmaz");
        // A count of 0 is not listed.
        QCOMPARE(reply.json()["reactions"].toArray().size(), 1);

        // kwame has not reacted at all, so the flag must be false for him although the reaction is
        // listed. The message is still the newest in the channel, which the next check confirms.
        const QJsonObject listed =
            page(showcase, "?limit=20", "kwame")["messages"].toArray().last().toObject();
        QCOMPARE(listed["id"].toString(), id);
        QCOMPARE(listed["reactions"][0]["reactedByCurrentUser"].toBool(), false);

        // No field, an empty text, a text with a space, a number, and a customEmojiId alone: each
        // must be refused with the same code.
        for (const QJsonObject& bad :
             {QJsonObject{}, QJsonObject{{"unicodeEmoji", ""}}, QJsonObject{{"unicodeEmoji", "two words"}},
              QJsonObject{{"unicodeEmoji", 7}}, QJsonObject{{"customEmojiId", "e1"}}}) {
            const TestHttpReply refused = react("PUT", showcase, id, bad, "demo");
            QCOMPARE(refused.status, 400);
            QCOMPARE(refused.errorCode(), QStringLiteral("messages.request_invalid"));
        }
    }

    // Starts from the seeded state of #looking-for-group, so no earlier test may post there or
    // acknowledge anything in it as demo.
    void readStatesMoveOnlyForwards() {
        const QString lfg = channel(kGameNight, "looking-for-group");
        // Indexes count from 0 in the order in which the messages were seeded.
        const auto seeded = [&](int index) { return demoMessageId(kGameNight, "looking-for-group", index); };
        QJsonObject state = readState(lfg);
        // Index 3 is the last one read, so 4 to 8 are unread, which makes 5.
        QCOMPARE(state["lastReadMessageId"].toString(), seeded(3));
        QCOMPARE(state["firstUnreadMessageId"].toString(), seeded(4));
        QCOMPARE(state["unreadCount"].toInt(), 5);

        // Reading up to index 6 leaves 7 and 8, hence a count of 2.
        state = acknowledge(lfg, seeded(6)).json();
        QCOMPARE(state["channelId"].toString(), lfg);
        QCOMPARE(state["lastReadMessageId"].toString(), seeded(6));
        QCOMPARE(state["firstUnreadMessageId"].toString(), seeded(7));
        QCOMPARE(state["unreadCount"].toInt(), 2);
        QVERIFY(state["lastReadAt"].isString());
        // Older or the same: nothing moves.
        QCOMPARE(acknowledge(lfg, seeded(2)).json(), state);
        // Compares the complete state, so lastReadAt must not change either.
        QCOMPARE(acknowledge(lfg, seeded(6)).json(), state);

        // Others' messages count, one's own does not, deleted ones stop counting.
        const QString other = postAs("mateo", lfg, "one more round?")["id"].toString();
        // demo's own message neither counts as unread nor moves the read position: 2 from the seed
        // and 1 by mateo make 3.
        postAs("demo", lfg, "sure");
        QCOMPARE(readState(lfg)["unreadCount"].toInt(), 3);
        // Raises the count to 4, so that the deletion can bring it back to 3.
        const QString gone = postAs("kwame", lfg, "wrong channel")["id"].toString();
        QCOMPARE(readState(lfg)["unreadCount"].toInt(), 4);
        QCOMPARE(client().deleteResource(messagesPath(lfg) + "/" + gone, as("kwame")).status, 204);
        QCOMPARE(readState(lfg)["unreadCount"].toInt(), 3);
        // The server list tells the same.
        QCOMPARE(unreadCounts(kGameNight).value(lfg), 3);

        // A deleted message can still be acknowledged, because its place in the order remains. It
        // was posted last, so nothing after it is unread.
        state = acknowledge(lfg, gone).json();
        QCOMPARE(state["unreadCount"].toInt(), 0);
        QVERIFY(state["firstUnreadMessageId"].isNull());
        QVERIFY(state["firstUnreadAt"].isNull());
        // This message is older than the position just reached; the position stays at the deleted
        // one.
        QCOMPARE(acknowledge(lfg, other).json()["lastReadMessageId"].toString(), gone);

        // The message belongs to the same server but to another channel, and a read position has
        // to lie within its own channel.
        QCOMPARE(acknowledge(lfg, demoMessageId(kGameNight, "general", 0)).errorCode(),
                 QStringLiteral("messages.message_not_found"));
        // A body without lastReadMessageId is a malformed request, which has another code than an
        // unknown message.
        QCOMPARE(client().send("PUT", "/api/channels/" + lfg + "/read-state", "{}", as("demo")).errorCode(),
                 QStringLiteral("messages.request_invalid"));
        // Read positions are per user.
        QVERIFY(readState(lfg, "kwame").value("lastReadMessageId").isNull());
    }

    // liam_oconnor, who may view the channel, finds it in the list. That shows its absence for
    // jonas.berg is due to his permissions.
    void hiddenChannelsStayOutOfReadStates() {
        const QString moderators = channel(kCommunity, "moderators");
        QVERIFY(unreadCounts(kCommunity, "liam_oconnor").contains(moderators));
        QVERIFY(!unreadCounts(kCommunity, "jonas.berg").contains(moderators));
        QCOMPARE(client().get("/api/channels/" + moderators + "/read-state", as("jonas.berg")).status, 404);
    }

    // Being in a group is not enough to receive an event: the right to view the channel counts at
    // delivery too, and someone in two matching groups still gets one copy.
    void channelEventsReachViewersOnceAndNobodyElse() {
        const QString general = channel(kCommunity, "general");
        const QString moderators = channel(kCommunity, "moderators");
        // A moderator in both the server and the channel group; a member in both plus, through a
        // test grant, the group of a channel the member may not view; and someone with only the
        // server open.
        auto liam = hubFor("liam_oconnor");
        auto jonas = hubFor("jonas.berg");
        auto mehmet = hubFor("mehmet_kaya");
        for (HubTestClient* hub : {liam.get(), jonas.get(), mehmet.get()})
            QVERIFY2(hub->invoke("JoinServer", demoServerId(kCommunity)), qPrintable(hub->errorString()));
        QVERIFY(liam->invoke("JoinChannel", general));
        QVERIFY(jonas->invoke("JoinChannel", general));
        // The grant lets jonas.berg join the group although he may not view the channel. The later
        // count of 0 then shows that the service still withholds the message from him.
        QCOMPARE(client()
                     .post("/api/_test/hub/grants",
                           {{"username", "jonas.berg"}, {"kind", "channel"}, {"id", moderators}})
                     .status,
                 204);
        QVERIFY(jonas->invoke("JoinChannel", moderators));

        // The restricted message goes first and the public one second. The public one reaches all
        // three and so marks the point after which the first would have arrived.
        const QString staff = postAs("admin", moderators, "Staff only")["id"].toString();
        const QString everyone = postAs("ayse.yilmaz", general, "For everyone")["id"].toString();
        // Frames of one connection arrive in order: once the second message is in, the first
        // and any copy of either would have been too.
        const auto count = [](HubTestClient& hub, const QString& id) {
            int n = 0;
            for (const QJsonObject& p : hub.payloads("NewMessage"))
                n += p["id"].toString() == id ? 1 : 0;
            return n;
        };
        for (HubTestClient* hub : {liam.get(), jonas.get(), mehmet.get()})
            QVERIFY(hub->waitFor("NewMessage", "id", everyone));
        // liam_oconnor joined the server and #general but not the group of #moderators, so this
        // copy comes through the server group.
        QCOMPARE(count(*liam, staff), 1);
        // He is in both the server group and the channel group here, and must not get the message
        // twice.
        QCOMPARE(count(*liam, everyone), 1);
        QCOMPARE(count(*jonas, staff), 0);
        QCOMPARE(count(*jonas, everyone), 1);
        QCOMPARE(count(*mehmet, staff), 0);
        QCOMPARE(count(*mehmet, everyone), 1);

        // Deletions follow the same road.
        QCOMPARE(client().deleteResource(messagesPath(moderators) + "/" + staff, as("admin")).status, 204);
        // Again the public message comes second, so its deletion event serves as the marker for
        // both connections.
        QCOMPARE(client().deleteResource(messagesPath(general) + "/" + everyone, as("ayse.yilmaz")).status,
                 204);
        QVERIFY(jonas->waitFor("MessageDeleted", "messageId", everyone));
        QVERIFY(liam->waitFor("MessageDeleted", "messageId", everyone));
        // One event for jonas.berg and two for liam_oconnor: the restricted deletion reaches only
        // the one who may view the channel.
        QCOMPARE(jonas->payloads("MessageDeleted").size(), 1);
        QCOMPARE(liam->payloads("MessageDeleted").size(), 2);
    }

    // Holds back one history request, posts a message meanwhile, and then releases it. The message
    // must be missing from the answer, which shows that the page was read on arrival and not on
    // release.
    void aHeldResponseIsWorkedOutOnArrivalAndDeliveredOnRelease() {
        const QString showcase = channel(kCommunity, "showcase");
        const QString path = messagesPath(showcase);
        // Used for both hold and release, so the two name the same route.
        const QJsonObject route{{"method", "GET"}, {"path", path}};
        QCOMPARE(client().post("/api/_test/hold", route).status, 204);
        // The control path used below to ask for the number of held requests cannot be held
        // itself.
        QCOMPARE(client().post("/api/_test/hold", {{"method", "GET"}, {"path", "/api/_test/held"}}).status,
                 400);

        // client() hands back finished replies, so the request that has to stay open gets a
        // network manager of its own.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_service->baseUrl().toString() + path + "?limit=100"));
        // Takes the value of the first header from as(), so the authorization header has to come
        // first in that list.
        request.setRawHeader("Authorization", as("demo").first().second);
        QNetworkReply* held = network.get(request);
        // Set up before the release, so the signal cannot be missed.
        QSignalSpy finished(held, &QNetworkReply::finished);
        // The path becomes a value within a query here, so its slashes are percent-encoded.
        const QString heldCount = "/api/_test/held?method=GET&path=" + QUrl::toPercentEncoding(path);
        // Waits until the service itself reports the request as held. Without this the message
        // below could be posted before the page was read, and the test would fail by chance.
        QTRY_COMPARE_WITH_TIMEOUT(client().get(heldCount).json()["count"].toInt(), 1, 20000);

        // Other requests go on meanwhile, and only the one was held.
        const QString later =
            postAs("hana.sato", showcase, "posted while the page was held")["id"].toString();
        // The same path again, by another user: it is answered at once, so the hold caught one
        // request and not the route as a whole.
        QCOMPARE(client().get(path, as("jonas.berg")).status, 200);
        QCOMPARE(finished.count(), 0);

        QCOMPARE(client().post("/api/_test/release", route).json()["released"].toInt(), 1);
        // The signal may already have come while the release call was waiting for its own reply.
        // wait() looks for a new signal, so the count is checked first.
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonArray messages = QJsonDocument::fromJson(held->readAll()).object()["messages"].toArray();
        // An empty list would pass the next check without proving anything.
        QVERIFY(!messages.isEmpty());
        QVERIFY(!idsOf(messages).contains(later));
        held->deleteLater();
        // The release used up the hold, so a second one finds nothing to let go.
        QCOMPARE(client().post("/api/_test/release", route).json()["released"].toInt(), 0);
    }
};

// Runs the tests with an event loop but without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_localservice_messages.moc"
