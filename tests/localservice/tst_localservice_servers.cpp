/*
 * Runs the local service as a child process filled with its demo data and checks, over HTTP, what
 * different members of a server may see and do. One service, one client and one set of sign-ins
 * serve the whole run, so changes made by one test stay visible to the next. Requests go out
 * through the client under the headers of a named user, and server names are turned into ids by a
 * table filled at start-up. Qt Test runs the slots in declaration order, and the tests that change
 * data come last because earlier ones compare exact names and counts.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QJsonArray>
#include <QTest>
#include <memory>

using namespace serviceTest;

// The demo workspace's servers as their members see them.
class TestServers : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the client goes away before the service it talks
    // to.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    // Sign-in headers by username, filled on first use so that each user signs in once per run.
    QHash<QString, TestHeaders> m_sessions;
    // Server ids by display name, read once from demo's list. The ids stay usable while a server
    // is renamed, but the key remains the original name.
    QHash<QString, QString> m_serverIds;

    TestHttpClient& client() { return *m_client; }

    // The reference points into the hash, and signing in another user may move its entries, so use
    // it at once instead of keeping it. A failed sign-in ends the whole run through qFatal, since
    // no later request for that user could mean anything.
    const TestHeaders& as(const QString& username) {
        if (!m_sessions.contains(username)) {
            const TestHttpReply reply = login(client(), username, "demo-password");
            if (reply.status != 200)
                qFatal("cannot sign in %s: %s", qPrintable(username), qPrintable(reply.describe()));
            m_sessions.insert(username, authHeaders(reply.json()));
        }
        return m_sessions[username];
    }

    // A status other than 200 only prints a warning. The test fails through what the caller then
    // expects of the returned array, so callers check its size or content.
    QJsonArray list(const QString& path, const QString& username) {
        const TestHttpReply reply = client().get(path, as(username));
        if (reply.status != 200)
            qWarning("%s: %s", qPrintable(path), qPrintable(reply.describe()));
        return reply.jsonArray();
    }

    // Keeps the order in which the service lists the channels and holds only those the given user
    // is shown.
    QStringList channelNames(const QString& server, const QString& username) {
        QStringList names;
        for (const QJsonValue& c : list("/api/servers/" + m_serverIds[server] + "/channels", username))
            names.append(c["name"].toString());
        return names;
    }

    QJsonObject channel(const QString& server, const QString& name, const QString& username) {
        for (const QJsonValue& c : list("/api/servers/" + m_serverIds[server] + "/channels", username)) {
            if (c["name"].toString() == name)
                return c.toObject();
        }
        // An empty object lets callers chain lookups such as ["id"].toString() without a check; a
        // missing channel then gives an empty string.
        return {};
    }

private slots:
    // Qt Test calls this before the other slots and skips them if it fails. The service must be
    // started before its base URL is read, and the client must exist before list() can sign demo
    // in.
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        for (const QJsonValue& s : list("/api/servers", "demo"))
            m_serverIds.insert(s["name"].toString(), s["id"].toString());
    }

    void serversInJoinOrderWithTheCallersPermissions() {
        const QJsonArray servers = list("/api/servers", "demo");
        QStringList names;
        for (const QJsonValue& s : servers)
            names.append(s["name"].toString());
        QCOMPARE(names,
                 (QStringList{"Zephrin Community", "Game Night", "Design Studio", "Open Source Lounge"}));
        // Index 1 is Game Night only because the comparison above has already fixed the order.
        const QJsonObject gameNight = servers[1].toObject();
        const QJsonArray permissions = gameNight["currentUserPermissions"].toArray();
        // One permission present and two absent show that demo holds a limited role here, neither
        // full rights nor none.
        QVERIFY(permissions.contains("KickMembers"));
        QVERIFY(!permissions.contains("BanMembers"));
        QVERIFY(!permissions.contains("Administrator"));
        QCOMPARE(servers[0]["memberCount"].toInt(), 253);
        // The field name doubles as the failure message, so a failing run tells which one was
        // empty.
        for (const char* field : {"id", "name", "ownerId", "createdAt"})
            QVERIFY2(!servers[0][field].toString().isEmpty(), field);
    }

    void strangersSeeNoServer() {
        const TestHttpReply registered = registerUser(client(), "stranger");
        QVERIFY2(registered.status == 200, registered.describe());
        // These headers come from the registration reply, not from as(), which knows only accounts
        // that use the demo password.
        const TestHeaders stranger = authHeaders(registered.json());
        QCOMPARE(client().get("/api/servers", stranger).jsonArray().size(), 0);
        const QString id = m_serverIds["Game Night"];
        // The last path names a server that does not exist. It must give the same status and code
        // as the real one, so an outsider cannot tell the two cases apart.
        for (const QString& path :
             QStringList{"/api/servers/" + id, "/api/servers/" + id + "/channels",
                         "/api/servers/" + id + "/members", "/api/servers/" + id + "/roles",
                         "/api/servers/" + id + "/read-states", "/api/servers/does-not-exist"}) {
            const TestHttpReply reply = client().get(path, stranger);
            QCOMPARE(reply.status, 404);
            QCOMPARE(reply.json()["code"].toString(), QStringLiteral("moderation.server_not_found"));
        }
        // With no credentials the answer is 401, not 404: being signed in is checked ahead of
        // membership.
        QCOMPARE(client().get("/api/servers/" + id).status, 401);
    }

    void rulesHideChannelsAndShapeEffectivePermissions() {
        QVERIFY(!channelNames("Design Studio", "demo").contains("leads"));
        const auto categoryNames = [this](const QString& username) {
            QStringList names;
            for (const QJsonValue& c :
                 list("/api/servers/" + m_serverIds["Design Studio"] + "/channels/categories", username))
                names.append(c["name"].toString());
            return names;
        };
        // A category with nothing the caller may see is not listed either.
        QCOMPARE(categoryNames("demo"), QStringList{"Studio"});
        // The same request by another member returns one category more, so the shorter list above
        // comes from demo's rights and not from missing data.
        QCOMPARE(categoryNames("elif-demir"), (QStringList{"Studio", "Team-only"}));
        QVERIFY(channelNames("Design Studio", "elif-demir").contains("leads"));
        QVERIFY(!channelNames("Zephrin Community", "jonas.berg").contains("moderators"));
        QVERIFY(channelNames("Zephrin Community", "liam_oconnor").contains("moderators"));

        // Effective permissions are reported per channel and per caller: an ordinary member may
        // read announcements but not write, while the moderator below may do both.
        const QJsonArray member =
            channel("Zephrin Community", "announcements", "jonas.berg")["effectivePermissions"].toArray();
        QVERIFY(member.contains("ViewChannel"));
        QVERIFY(!member.contains("SendMessages"));
        const QJsonArray moderator =
            channel("Zephrin Community", "announcements", "liam_oconnor")["effectivePermissions"].toArray();
        QVERIFY(moderator.contains("SendMessages"));
    }

    void snapshotEndpointsAnswer() {
        const QString base = "/api/servers/" + m_serverIds["Zephrin Community"];
        QCOMPARE(list(base + "/channels/categories", "demo").size(), 4);
        const QJsonArray roles = list(base + "/roles", "demo");
        QCOMPARE(roles.size(), 4);
        // Counts the flagged roles, so that both no default role and a second one fail the test.
        int defaults = 0;
        for (const QJsonValue& r : roles)
            defaults += r["isSystemDefault"].toBool() ? 1 : 0;
        QCOMPARE(defaults, 1);
        QCOMPARE(list(base + "/members", "demo").size(), 253);
        // Two bots share /roll.
        QCOMPARE(list(base + "/commands", "demo").size(), 3);
        // One read state for every text channel demo may view; unread in #general and #help.
        QMap<QString, int> unread;
        // Keyed by channel id, so a repeated channel would collapse into one entry and the size
        // check would come out short.
        for (const QJsonValue& state : list(base + "/read-states", "demo"))
            unread.insert(state["channelId"].toString(), state["unreadCount"].toInt());
        QCOMPARE(unread.size(), 7);
        QCOMPARE(unread.value(channel("Zephrin Community", "general", "demo")["id"].toString()), 3);
        QCOMPARE(unread.value(channel("Zephrin Community", "help", "demo")["id"].toString()), 12);
        // The default of -1 separates a channel with no read state from one with zero unread
        // messages; a default of 0 would hide the difference.
        QCOMPARE(unread.value(channel("Zephrin Community", "showcase", "demo")["id"].toString(), -1), 0);
        const QJsonArray voice = list(base + "/voice-state", "demo");
        QCOMPARE(voice.size(), 1);
        QCOMPARE(voice[0]["participants"].toArray().size(), 2);
    }

    void directoryPagesCoverEveryMemberOnce() {
        const QString path =
            "/api/servers/" + m_serverIds["Zephrin Community"] + "/members/directory?limit=120";
        QSet<QString> seen;
        // Page sizes are kept beside the set of ids: 120 + 120 + 13 = 253 entries, and 253
        // distinct ids, together prove that no member is repeated across pages.
        QList<int> sizes;
        QString cursor;
        do {
            // The first request carries no cursor. Later ones send back the previous reply's
            // cursor, percent-encoded so that reserved characters survive in the query string.
            const TestHttpReply reply = client().get(
                path + (cursor.isEmpty() ? QString() : "&cursor=" + QUrl::toPercentEncoding(cursor)),
                as("demo"));
            QVERIFY2(reply.status == 200, reply.describe());
            const QJsonArray members = reply.json()["members"].toArray();
            sizes.append(members.size());
            for (const QJsonValue& m : members)
                seen.insert(m["userId"].toString());
            // An empty cursor marks the last page. The limit of ten pages in the loop condition
            // stops the test if the service keeps handing out cursors.
            cursor = reply.json()["nextCursor"].toString();
        } while (!cursor.isEmpty() && sizes.size() < 10);
        QCOMPARE(sizes, (QList<int>{120, 120, 13}));
        QCOMPARE(seen.size(), 253);
    }

    // Each row becomes one run of the test below. Cursor faults and limit faults carry different
    // error codes.
    void directoryRefusesBadInput_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("code");
        QTest::newRow("garbage cursor") << "limit=10&cursor=%%%"
                                        << "moderation.member_list_cursor_invalid";
        QTest::newRow("cursor without a separator") << "limit=10&cursor=YWJj"
                                                    << "moderation.member_list_cursor_invalid";
        QTest::newRow("limit zero") << "limit=0"
                                    << "common.invalid_request";
        // A limit above the maximum is refused, not lowered to the maximum.
        QTest::newRow("limit too large") << "limit=100000"
                                         << "common.invalid_request";
        QTest::newRow("limit not a number") << "limit=ten"
                                            << "common.invalid_request";
    }

    void directoryRefusesBadInput() {
        QFETCH(QString, query);
        QFETCH(QString, code);
        // The query is appended exactly as written in the row, without encoding, so the malformed
        // cursor reaches the service unchanged.
        const TestHttpReply reply = client().get(
            "/api/servers/" + m_serverIds["Zephrin Community"] + "/members/directory?" + query, as("demo"));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json()["code"].toString(), code);
    }

    void renameNeedsServerSettings() {
        const QString design = "/api/servers/" + m_serverIds["Design Studio"];
        // Demo is a member and may know the server exists, so the refusal is 403 and not the 404
        // an outsider gets.
        TestHttpReply refused = client().patch(design, {{"name", "Taken over"}}, as("demo"));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json()["code"].toString(), QStringLiteral("permissions.missing"));

        // Lead holds the permission without owning the server.
        TestHttpReply renamed = client().patch(design, {{"name", "  Design Studio 2  "}}, as("hana.sato"));
        QCOMPARE(renamed.status, 403);
        // Same body as the refused request, so only the caller's rights explain the different
        // result.
        renamed = client().patch(design, {{"name", "  Design Studio 2  "}}, as("elif-demir"));
        QVERIFY2(renamed.status == 200, renamed.describe());
        // Surrounding spaces are trimmed before the name is stored. A name of spaces alone is
        // therefore empty and is refused below with its own code.
        QCOMPARE(renamed.json()["name"].toString(), QStringLiteral("Design Studio 2"));
        QCOMPARE(client().patch(design, {{"name", "   "}}, as("elif-demir")).json()["code"].toString(),
                 QStringLiteral("moderation.server_name_required"));
        // A JSON number is not converted to text; the request is rejected as malformed.
        QCOMPARE(client().patch(design, {{"name", 7}}, as("elif-demir")).status, 400);
        // Puts the seeded name back, so the shared service leaves this test as it entered it.
        QCOMPARE(client().patch(design, {{"name", "Design Studio"}}, as("elif-demir")).status, 200);
    }

    // Must stay last: it removes a membership and then a whole server, which the earlier checks on
    // demo's four servers rely on.
    void onlyTheOwnerDeletesAndTheOwnerCannotLeave() {
        const QString lounge = "/api/servers/" + m_serverIds["Open Source Lounge"];
        // Administrator is not ownership.
        QCOMPARE(client().deleteResource(lounge, as("demo")).status, 403);
        const TestHttpReply ownerLeaves = client().deleteResource(lounge + "/membership", as("liam_oconnor"));
        QCOMPARE(ownerLeaves.json()["code"].toString(), QStringLiteral("moderation.owner_cannot_leave"));

        QCOMPARE(client().deleteResource(lounge + "/membership", as("kwame")).status, 204);
        // After leaving, the former member gets the same 404 as a stranger.
        QCOMPARE(client().get(lounge, as("kwame")).status, 404);
        QCOMPARE(list(lounge + "/members", "demo").size(), 5);

        QCOMPARE(client().deleteResource(lounge, as("liam_oconnor")).status, 204);
        QCOMPARE(client().get(lounge, as("demo")).status, 404);
        // Four servers at the start, less the deleted one.
        QCOMPARE(list("/api/servers", "demo").size(), 3);
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below it supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServers)
#include "tst_localservice_servers.moc"
