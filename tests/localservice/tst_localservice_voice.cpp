/*
 * Runs the voice rooms of a seeded demo service from outside, over HTTP for requests and over hub
 * connections for events. Before the service is used, permission rules and timeouts are written
 * straight to its database. Tests then join, leave, move and ping as different users and compare
 * replies, rosters and the events each connection heard. To show that an event was not sent, a
 * test first calls settle(), then looks at what arrived. One process and one data folder serve
 * nearly all tests, so tests have to take people out of rooms again and those that end a
 * membership come last.
 */
#include "db/database.h"
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "seed/demo_community.h"
#include "seed/demo_conversations.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace serviceTest;

namespace {
const QString kCommunity = QStringLiteral("Zephrin Community");
const QString kGameNight = QStringLiteral("Game Night");
const QString kDesignStudio = QStringLiteral("Design Studio");
const QString kLounge = QStringLiteral("Open Source Lounge");
// Given to the service at start and expected back word for word in grants. The tests compare it as
// text and open no connection to it.
const QString kMediaUrl = QStringLiteral("wss://media.zephrin.test:7443/rtc");
constexpr qint64 kHourMs = 3'600'000;

QString channel(const QString& server, const QString& name) {
    return demoChannelId(server, name);
}

QString channelVoice(const QString& channelId, const QString& action) {
    return "/api/channels/" + channelId + "/voice/" + action;
}

QString conversationVoice(const QString& conversationId, const QString& action) {
    return "/api/conversations/" + conversationId + "/voice/" + action;
}

QString movePath(const QString& server, const QString& username) {
    return "/api/servers/" + demoServerId(server) + "/members/" + demoUserId(username) + "/voice-channel";
}

// Keeps the order of the roster, so comparing two results also checks who came first.
QStringList userIds(const QJsonArray& participants) {
    QStringList ids;
    for (const QJsonValue& participant : participants)
        ids.append(participant["userId"].toString());
    return ids;
}

// The avatar is an explicit null. In a QJsonObject comparison a null value and a missing key
// differ, so the field has to be there.
QJsonObject participant(const QString& username, const QString& displayName) {
    return {{"userId", demoUserId(username)}, {"displayName", displayName}, {"avatarUrl", QJsonValue()}};
}

// A room token read back independently of the service: its parts, and whether its signature is
// HMAC-SHA256 under the key the media server is given.
struct ReadToken {
    QJsonObject header;
    QJsonObject claims;
    // Stays false when the token could not be split, so an unreadable token also fails the
    // signature check.
    bool signedWithKey = false;
};

// Reads a compact JWT: header, claims and signature, joined by dots. Any other number of parts
// gives an empty result rather than a crash on a missing index.
ReadToken readToken(const QString& token, const QByteArray& key) {
    // JWT parts use the URL alphabet of Base64 and leave out the padding.
    const auto decode = [](const QByteArray& part) {
        return QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    ReadToken read;
    read.header = QJsonDocument::fromJson(decode(parts[0])).object();
    read.claims = QJsonDocument::fromJson(decode(parts[1])).object();
    // The signature covers the two encoded parts with the dot between them, exactly as sent.
    // Hashing the decoded JSON or writing it out anew would give other bytes.
    read.signedWithKey = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], key,
                                                          QCryptographicHash::Sha256) == decode(parts[2]);
    return read;
}

// A rule on one voice channel of a demo server, for everyone or for one role.
bool addRule(Database& db, const QString& server, const QString& channelName, const QString& role,
             const QStringList& allow, const QStringList& deny) {
    // Permission lists are stored as compact JSON text, so an empty list becomes [] and not a null
    // or an empty string.
    const auto names = [](const QStringList& list) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    // An empty role makes the rule apply to everyone and stores a typed null as the role id.
    // Otherwise the rule names one role of the same server. The scope type is fixed in the
    // statement, so the seven values fill the seven placeholders in order.
    return db.run(
        "INSERT INTO permission_overrides (id, server_id, scope_type, scope_id, target_type, "
        "target_role_id, allow_permissions, deny_permissions) VALUES (?, ?, 'channel', ?, ?, ?, ?, ?)",
        {QUuid::createUuid().toString(), demoServerId(server), channel(server, channelName),
         role.isEmpty() ? "Everyone" : "Role",
         role.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(demoRoleId(server, role)),
         names(allow), names(deny)});
}

// The time is in milliseconds since the epoch. A moment in the past gives a timeout that has
// already ended, which the setup uses to show that such a timeout no longer blocks.
bool timeOut(Database& db, const QString& server, const QString& username, qint64 untilMs) {
    return db.run("UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?",
                  {untilMs, demoServerId(server), demoUserId(username)});
}
} // namespace

// Voice rooms end to end: who may join which channel or call, the grant and its room token, one
// room per user, idempotent leaves, the hub events and who hears them, moving members, and
// leaving a server while in its voice channel.
class TestVoice : public QObject {
    Q_OBJECT

private:
    // The order of these members matters because they are destroyed from last to first: the
    // sessions before the client they were built on, the process before the data folder it writes
    // to.
    QTemporaryDir m_dataDir;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    std::unique_ptr<DemoSessions> m_sessions;
    // Grows for the whole run and does not restart per test, so each marker id is new.
    int m_markers = 0;

    TestHttpClient& client() { return *m_client; }
    TestHeaders as(const QString& username) { return m_sessions->as(username); }

    // Voice requests need no body: the path names the room and the headers name the user.
    TestHttpReply post(const QString& path, const QString& username) {
        return client().send("POST", path, {}, as(username));
    }

    // The path names the member to be moved and the headers the one who moves him. The two may be
    // the same user.
    TestHttpReply move(const QString& server, const QString& target, const QJsonObject& body,
                       const QString& username) {
        return client().send("PUT", movePath(server, target), json(body), as(username));
    }

    // A hub connection of the user, in the groups of these servers.
    std::unique_ptr<HubTestClient> hubFor(const QString& username, const QStringList& servers = {}) {
        // Opening the hub without servers is useful too: events meant for the user himself still
        // arrive. A failed group join gives just a warning here, and the test then fails later
        // where it misses its events, with the warning to explain it.
        auto hub = openDemoHub(m_service->baseUrl(), *m_sessions, username);
        for (const QString& server : servers) {
            if (!hub->invoke("JoinServer", demoServerId(server)))
                qWarning("%s cannot join %s: %s", qPrintable(username), qPrintable(server),
                         qPrintable(hub->errorString()));
        }
        return hub;
    }

    // Sends the user's connections a marker and waits for it: whatever the service sent them
    // before has arrived by then, so an event still missing was never sent.
    bool settle(HubTestClient& hub, const QString& username) {
        // A new id per call keeps the wait from ending on an older marker when the same connection
        // is settled more than once.
        const QString id = QString::number(++m_markers);
        const TestHttpReply sent =
            client().post("/api/_test/hub/invoke", {{"username", username},
                                                    {"event", "Marker"},
                                                    {"arguments", QJsonArray{QJsonObject{{"id", id}}}}});
        // Both halves count: the service must have accepted the marker, and the connection must
        // have received the one with this id.
        return sent.status == 204 && hub.waitFor("Marker", "id", id);
    }

    // Through the test controls: into a room without a client, or out of any.
    void place(const QString& username, const QString& key, const QString& id) {
        // The key is the name of the JSON field, "channelId" or "conversationId", so one helper
        // serves both kinds of room. The usual join rules do not apply on this way in: it puts a
        // timed-out member into a channel whose normal join refuses her.
        const TestHttpReply reply =
            client().post("/api/_test/voice/join", {{"username", username}, {key, id}});
        if (reply.status != 204)
            qWarning("placing %s: %s", qPrintable(username), reply.describe().constData());
    }
    void placeInChannel(const QString& username, const QString& server, const QString& name) {
        place(username, "channelId", channel(server, name));
    }
    // Also used on people who may be in no room at all, such as by cleanup() after each test.
    void takeOut(const QString& username) {
        const TestHttpReply reply = client().post("/api/_test/voice/leave", {{"username", username}});
        if (reply.status != 204)
            qWarning("taking out %s: %s", qPrintable(username), reply.describe().constData());
    }

    // Who the viewer sees in one voice channel, by user id, in the order they came.
    QStringList inChannel(const QString& server, const QString& name, const QString& viewer = "demo") {
        // The answer depends on the viewer, whose token is sent. The result is empty when nobody
        // is in the channel and also when the viewer may not see it, so a test that expects an
        // empty list should know which of the two it means.
        const TestHttpReply reply =
            client().get("/api/servers/" + demoServerId(server) + "/voice-state", as(viewer));
        if (reply.status != 200)
            qWarning("voice state of %s: %s", qPrintable(server), reply.describe().constData());
        for (const QJsonValue& entry : reply.jsonArray()) {
            if (entry["channelId"].toString() == channel(server, name))
                return userIds(entry["participants"].toArray());
        }
        return {};
    }

    // Takes the seed's short key, such as "group", not an id. The default viewer belongs to the
    // group conversation, so he can read its roster.
    QStringList inConversation(const QString& key, const QString& viewer = "demo") {
        const TestHttpReply reply =
            client().get(conversationVoice(demoConversationId(key), "participants"), as(viewer));
        if (reply.status != 200)
            qWarning("participants of %s: %s", qPrintable(key), reply.describe().constData());
        return userIds(reply.jsonArray());
    }

    // The signing key is the hex text of the secret file, not its raw bytes: 32 bytes become a key
    // of 64 characters. If the file cannot be opened the key is empty and the signature check that
    // uses it fails.
    QByteArray tokenKey() {
        QFile secret(m_service->dataDir() + "/voice-secret");
        return secret.open(QIODevice::ReadOnly) ? secret.readAll().toHex() : QByteArray();
    }

    // Event payloads about one user.
    static QList<QJsonObject> about(const HubTestClient& hub, const QString& event, const QString& username) {
        // Filters by user so that what others do in the same server does not disturb a count. The
        // order of arrival is kept.
        QList<QJsonObject> found;
        for (const QJsonObject& payload : hub.payloads(event)) {
            if (payload["userId"].toString() == demoUserId(username))
                found.append(payload);
        }
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dataDir.isValid());
        // The data folder belongs to the test object, so the same files can be prepared before the
        // service is used and read afterwards, as the secret tests do.
        m_service = std::make_unique<LocalServiceProcess>(
            QStringList{"--seed", "demo", "--test-controls", "--media-url", kMediaUrl}, m_dataDir.path());
        // Pair programming is for moderators; Office hours hidden from all but Maintainers (who
        // are administrators); nobody speaks or streams in AFK, nobody streams in Squad 2;
        // hana.sato is timed out in Game Night, jonas.berg was.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Filled by the start helper and printed if preparing or starting fails.
        QString error;
        QVERIFY2(startPreparedDemo(
                     *m_service,
                     [now](Database& db) {
                         // The chain stops at the first statement that fails, and its false
                         // reaches the check around it. The first two rules work as a pair:
                         // Connect is taken from everyone on Pair programming, then given back to
                         // the Moderator role. The two timeouts lie on either side of now, one day
                         // ahead and one hour ago, so neither can change state during the run.
                         return addRule(db, kCommunity, "Pair programming", {}, {}, {"Connect"}) &&
                                addRule(db, kCommunity, "Pair programming", "Moderator", {"Connect"}, {}) &&
                                addRule(db, kLounge, "Office hours", {}, {}, {"ViewChannel"}) &&
                                addRule(db, kGameNight, "AFK", {}, {}, {"Speak", "Stream"}) &&
                                addRule(db, kGameNight, "Squad 2", {}, {}, {"Stream"}) &&
                                timeOut(db, kGameNight, "hana.sato", now + 24 * kHourMs) &&
                                timeOut(db, kGameNight, "jonas.berg", now - kHourMs);
                     },
                     &error),
                 qPrintable(error));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
    }

    // Everyone a test may have put in a room, out again; the seeded ones stay where they sit.
    void cleanup() {
        // QTest calls this after each row of a table too, not just after each test. The list is
        // fixed: a test that puts someone else into a room has to take him out itself, as the
        // grant, leave and move tests do.
        for (const char* username :
             {"demo", "admin", "priya.nair", "hana.sato", "mehmet_kaya", "liam_oconnor"})
            takeOut(username);
    }

    void theRoomSecretIsKeptOwnerOnly() {
        QFile secret(m_service->dataDir() + "/voice-secret");
        // 32 random-looking bytes would not show a short write, so the exact size is checked. The
        // token key is built from the whole file.
        QCOMPARE(secret.size(), 32);
        // Clears the owner's read and write bits and expects nothing to remain. Qt reports the
        // owner and the current user in separate flags, so both pairs are masked out. Any bit for
        // group or others, or an execute bit, fails the test.
        QCOMPARE(secret.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QFile tokenSecret(m_service->dataDir() + "/jwt-secret");
        QVERIFY(tokenSecret.open(QIODevice::ReadOnly));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        // The two secrets sign different kinds of token. If they were equal, a key shared with the
        // media server would also sign the service's own sessions.
        QVERIFY(secret.readAll() != tokenSecret.readAll());
    }

    // The table shows the order of the checks. A channel the user cannot see answers 404 with the
    // same code as one that does not exist, so the reply does not tell him that it is there. For a
    // visible channel the type, the permission and the timeout give answers of their own.
    void joinRefused_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        // kwame sits in Game Night's Squad 1 (seeded) throughout.
        QTest::newRow("unknown channel") << "kwame" << QUuid::createUuid().toString(QUuid::WithoutBraces)
                                         << 404 << "voice.channel_not_found";
        QTest::newRow("channel of a server one is not in")
            << "kwame" << channel(kDesignStudio, "Studio") << 404 << "voice.channel_not_found";
        // The setup takes ViewChannel from everyone here, and this user has no role that brings it
        // back.
        QTest::newRow("hidden voice channel")
            << "kwame" << channel(kLounge, "Office hours") << 404 << "voice.channel_not_found";
        // A text channel that is visible answers 400 in the next row. This one answers 404, so
        // visibility is decided before the channel's type.
        QTest::newRow("hidden text channel")
            << "kwame" << channel(kCommunity, "moderators") << 404 << "voice.channel_not_found";
        QTest::newRow("text channel")
            << "kwame" << channel(kCommunity, "general") << 400 << "voice.channel_type_invalid";
        // The rule takes Connect but not ViewChannel, so the user may learn that the channel
        // exists and gets 403 instead of 404.
        QTest::newRow("without Connect")
            << "kwame" << channel(kCommunity, "Pair programming") << 403 << "permissions.missing";
        // The user is a member and sees the channel. The timeout set a day ahead during setup is
        // what stops her.
        QTest::newRow("timed out") << "hana.sato" << channel(kGameNight, "Squad 2") << 403
                                   << "voice.join_blocked_by_timeout";
    }

    // A refused join answers its code and changes nothing: not even the room one is in.
    void joinRefused() {
        QFETCH(QString, username);
        QFETCH(QString, channelId);
        QFETCH(int, status);
        QFETCH(QString, code);
        // The user starts in a room so that the end of the test can show he is still there. A join
        // that left the old room before checking the new one would be caught.
        placeInChannel(username, kGameNight, "Squad 1");
        // Opened after the placement, so the event of that placement is not among what it hears.
        // It is in the group of Game Night, where a wrong departure from Squad 1 would show.
        auto watcher = hubFor("demo", {kGameNight, kCommunity, kLounge});

        const TestHttpReply reply = post(channelVoice(channelId, "join"), username);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.errorCode(), code);
        QVERIFY(!reply.json().contains("token"));
        // The client needs the name of the missing permission to explain the refusal, so it is
        // part of the answer.
        if (code == "permissions.missing")
            QCOMPARE(reply.json()["metadata"].toObject()["permission"].toString(), QStringLiteral("Connect"));

        // Without this wait the empty list below would prove nothing, as an event might still be
        // on its way.
        QVERIFY(settle(*watcher, "demo"));
        QVERIFY(about(*watcher, "VoiceStateChanged", username).isEmpty());
        QVERIFY(inChannel(kGameNight, "Squad 1").contains(demoUserId(username)));
    }

    // The last two columns say what the caller may publish. The rows put the same channels before
    // different people, so a rule for everyone is seen both binding a member and not binding one
    // who stands above it.
    void joinGrant_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("channelName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("screen");

        QTest::newRow("owner") << "demo" << kCommunity << "Lounge"
                               << "Demo User" << true << true;
        QTest::newRow("a rule takes Stream") << "demo" << kGameNight << "Squad 2"
                                             << "Demo User" << true << false;
        QTest::newRow("a rule takes Speak and Stream") << "demo" << kGameNight << "AFK"
                                                       << "Demo User" << false << false;
        // The same channel as in the row before, where a rule takes Speak and Stream from
        // everyone. The server's owner keeps both.
        QTest::newRow("administrator over the rule") << "mehmet_kaya" << kGameNight << "AFK"
                                                     << "Mehmet Kaya" << true << true;
        // The join works because the timeout ended an hour before setup. The screen stays off for
        // another reason: the rule on Squad 2, which the second row shows too.
        QTest::newRow("a timeout that has ended") << "jonas.berg" << kGameNight << "Squad 2"
                                                  << "Jonas Berg" << true << false;
        // Everyone is denied Connect here and the Moderator role is allowed it. The role's rule
        // wins over the one for everyone.
        QTest::newRow("role allows Connect back") << "admin" << kCommunity << "Pair programming"
                                                  << "Zephrin Admin" << true << true;
    }

    // The grant: the configured media server, the others already there, what the caller may
    // publish, and a token for exactly that, signed with the data folder's key.
    void joinGrant() {
        QFETCH(QString, username);
        QFETCH(QString, server);
        QFETCH(QString, channelName);
        QFETCH(QString, displayName);
        QFETCH(bool, microphone);
        QFETCH(bool, screen);
        const QString channelId = channel(server, channelName);
        // Taken before the join, because the grant lists the people already there without the
        // caller. The later checks compare against this list instead of a fixed one, since the
        // seed places people in some channels.
        const QStringList before = inChannel(server, channelName);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const TestHttpReply reply = post(channelVoice(channelId, "join"), username);
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonObject grant = reply.json();
        // QJsonObject keeps its keys sorted, so this list is alphabetical, and a field added to or
        // dropped from the grant fails here.
        QCOMPARE(grant.keys(),
                 (QStringList{"canPublishMicrophone", "canShareScreen", "participants", "token", "url"}));
        QCOMPARE(grant["url"].toString(), kMediaUrl);
        QCOMPARE(grant["canPublishMicrophone"].toBool(), microphone);
        QCOMPARE(grant["canShareScreen"].toBool(), screen);
        QCOMPARE(userIds(grant["participants"].toArray()), before);
        QVERIFY(!before.contains(demoUserId(username)));
        // The newcomer stands last, which shows that the roster keeps the order of arrival.
        QCOMPARE(inChannel(server, channelName), before + QStringList{demoUserId(username)});

        const ReadToken token = readToken(grant["token"].toString(), tokenKey());
        QVERIFY(token.signedWithKey);
        QCOMPARE(token.header, (QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}));
        const QJsonObject claims = token.claims;
        QCOMPARE(claims["iss"].toString(), QStringLiteral("zephrin-local"));
        QCOMPARE(claims["sub"].toString(), demoUserId(username));
        QCOMPARE(claims["name"].toString(), displayName);
        QVERIFY(!claims["jti"].toString().isEmpty());
        const qint64 issued = claims["nbf"].toInteger();
        // Five seconds each way allow for the time the request takes and for rounding to whole
        // seconds. The issue time is then the base for the expiry, so the lifetime of 600 seconds
        // is checked exactly.
        QVERIFY(issued >= now - 5 && issued <= now + 5);
        QCOMPARE(claims["exp"].toInteger() - issued, 600);
        // Each permission brings a pair of sources, and the order counts because JSON arrays are
        // compared in order. With microphone true and screen false the list is microphone, camera.
        // With both false it is empty and canPublish must be false.
        QStringList sources;
        if (microphone)
            sources << "microphone"
                    << "camera";
        if (screen)
            sources << "screen_share"
                    << "screen_share_audio";
        // The whole object is compared, not single fields, so a right that was added to the token
        // without being meant would fail the test. The room name carries a prefix for its kind, as
        // calls use another one.
        QCOMPARE(claims["video"].toObject(),
                 (QJsonObject{{"room", "channel:" + channelId},
                              {"roomJoin", true},
                              {"canSubscribe", true},
                              {"canPublishData", true},
                              {"canPublish", microphone || screen},
                              {"canPublishSources", QJsonArray::fromStringList(sources)}}));

        // Leaves through the normal route and checks that the roster is back to what it was. The
        // next row counts on that, and not every user in the table is covered by cleanup().
        QCOMPARE(post(channelVoice(channelId, "leave"), username).status, 204);
        QCOMPARE(inChannel(server, channelName), before);
    }

    // Anyone may speak in a call; screens are shared in server channels only.
    void conversationGrant() {
        const QString group = demoConversationId("group");
        // Someone must already be in the call, otherwise an empty participant list could not be
        // told from one that was not filled in.
        place("priya.nair", "conversationId", group);
        const TestHttpReply reply = post(conversationVoice(group, "join"), "demo");
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonObject grant = reply.json();
        QCOMPARE(grant["url"].toString(), kMediaUrl);
        QCOMPARE(grant["canPublishMicrophone"].toBool(), true);
        QCOMPARE(grant["canShareScreen"].toBool(), false);
        QCOMPARE(grant["participants"].toArray(), (QJsonArray{participant("priya.nair", "Priya Nair")}));
        const ReadToken token = readToken(grant["token"].toString(), tokenKey());
        QVERIFY(token.signedWithKey);
        QCOMPARE(token.claims["sub"].toString(), demoUserId("demo"));
        QCOMPARE(token.claims["video"]["room"].toString(), "conversation:" + group);
        // Without the right to share a screen the token names just the microphone and the camera,
        // so the limit holds at the media server too and not only in the client's buttons.
        QCOMPARE(token.claims["video"]["canPublishSources"].toArray(), (QJsonArray{"microphone", "camera"}));
        QCOMPARE(inConversation("group"), (QStringList{demoUserId("priya.nair"), demoUserId("demo")}));
    }

    // Four actions with two cases each give eight rows. All expect the same status and code, so
    // the refusal itself needs no columns here.
    void conversationRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("conversationId");

        const QString group = demoConversationId("group");
        const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const auto& [method, action] : {std::pair{"POST", "join"}, std::pair{"POST", "leave"},
                                             std::pair{"GET", "participants"}, std::pair{"POST", "ping"}}) {
            // The conversation exists but the user is not in it. The next line has a real user and
            // an id that nothing has, and the test asks for the same answer to both.
            QTest::addRow("%s: not a member", action) << method << action << "kwame" << group;
            QTest::addRow("%s: unknown", action) << method << action << "demo" << unknown;
        }
    }

    // Someone else's conversation answers like one that does not exist.
    void conversationRefused() {
        QFETCH(QString, method);
        QFETCH(QString, action);
        QFETCH(QString, username);
        QFETCH(QString, conversationId);
        // A member of the group conversation listens, since he would be told if a refused join or
        // ping had gone through.
        auto member = hubFor("jonas.berg");
        const TestHttpReply reply =
            client().send(method.toLatin1(), conversationVoice(conversationId, action), {}, as(username));
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.errorCode(), QStringLiteral("voice.conversation_not_found"));
        QVERIFY(settle(*member, "jonas.berg"));
        QVERIFY(member->payloads("ConversationVoiceStateChanged").isEmpty());
        QVERIFY(member->payloads("ConversationVoicePingReceived").isEmpty());
        // Asked as the default viewer, who is a member, so the empty roster is a real answer and
        // not one more refusal.
        QVERIFY(inConversation("group").isEmpty());
    }

    // Joining another room leaves the one before, and both changes are told in that order;
    // joining the room one is in changes nothing and tells nobody.
    void oneRoomPerUser() {
        // This user may see both community channels, although the rule keeps her from joining one
        // of them. She hears the channel events, and the other connection, opened without any
        // server, hears the call events.
        auto viewer = hubFor("ayse.yilmaz", {kCommunity});
        auto groupMember = hubFor("jonas.berg");
        const QString lounge = channel(kCommunity, "Lounge");
        const QString pairing = channel(kCommunity, "Pair programming");
        const QString group = demoConversationId("group");

        QCOMPARE(post(channelVoice(lounge, "join"), "admin").status, 200);
        QCOMPARE(post(channelVoice(pairing, "join"), "admin").status, 200);
        // The same join a second time. It must succeed as the first did but add no event, which
        // the list of what was told checks further down.
        QCOMPARE(post(channelVoice(pairing, "join"), "admin").status, 200);
        QVERIFY(!inChannel(kCommunity, "Lounge").contains(demoUserId("admin")));
        QCOMPARE(inChannel(kCommunity, "Pair programming"), QStringList{demoUserId("admin")});

        // Across scopes too: from a channel to a call and back.
        QCOMPARE(post(channelVoice(lounge, "join"), "priya.nair").status, 200);
        QCOMPARE(post(conversationVoice(group, "join"), "priya.nair").status, 200);
        QVERIFY(!inChannel(kCommunity, "Lounge").contains(demoUserId("priya.nair")));
        QCOMPARE(inConversation("group"), QStringList{demoUserId("priya.nair")});
        QCOMPARE(post(channelVoice(lounge, "join"), "priya.nair").status, 200);
        QVERIFY(inConversation("group").isEmpty());

        QVERIFY(settle(*viewer, "ayse.yilmaz"));
        // Each event becomes a short line of action, room and user, so that one comparison covers
        // content, count and order.
        QStringList told;
        for (const QJsonObject& event : viewer->payloads("VoiceStateChanged"))
            told.append(event["action"].toString() + " " +
                        QString(event["channelId"] == lounge ? "Lounge" : "Pair") + " " +
                        (event["userId"] == demoUserId("admin") ? "admin" : "priya"));
        // Six lines come from five channel joins and one call join. Admin's three joins give
        // joined, left, joined, as the repeat is silent. The other user gives the same three: into
        // the lounge, out of it when she joins the call, and back in.
        QCOMPARE(told, (QStringList{"joined Lounge admin", "left Lounge admin", "joined Pair admin",
                                    "joined Lounge priya", "left Lounge priya", "joined Lounge priya"}));
        // The departure carries the same fields as an arrival, with the room that was left and not
        // the one that was entered.
        QCOMPARE(viewer->payloads("VoiceStateChanged")[1],
                 (QJsonObject{{"action", "left"},
                              {"serverId", demoServerId(kCommunity)},
                              {"channelId", lounge},
                              {"userId", demoUserId("admin")},
                              {"displayName", "Zephrin Admin"},
                              {"avatarUrl", QJsonValue()}}));

        QVERIFY(settle(*groupMember, "jonas.berg"));
        QList<QJsonObject> calls = groupMember->payloads("ConversationVoiceStateChanged");
        // One arrival and one departure. Going back to the channel ended the call membership
        // without a leave request for it.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], (QJsonObject{{"action", "joined"},
                                        {"conversationId", group},
                                        {"userId", demoUserId("priya.nair")},
                                        {"displayName", "Priya Nair"},
                                        {"avatarUrl", QJsonValue()}}));
        QCOMPARE(calls[1]["action"].toString(), QStringLiteral("left"));
    }

    // A leave may arrive again, late, or for a room one has already left for another.
    void leaveIsIdempotent() {
        auto viewer = hubFor("ayse.yilmaz", {kCommunity});
        const QString lounge = channel(kCommunity, "Lounge");
        const QString pairing = channel(kCommunity, "Pair programming");
        QCOMPARE(post(channelVoice(lounge, "join"), "admin").status, 200);

        // The user sits in the lounge and leaves another channel. The answer is 204 as for a real
        // leave, yet he must stay where he is: a late leave for an old room must not take him out
        // of the new one.
        QCOMPARE(post(channelVoice(pairing, "leave"), "admin").status, 204);
        QVERIFY(inChannel(kCommunity, "Lounge").contains(demoUserId("admin")));
        QCOMPARE(post(channelVoice(lounge, "leave"), "admin").status, 204);
        QCOMPARE(post(channelVoice(lounge, "leave"), "admin").status, 204);
        QVERIFY(!inChannel(kCommunity, "Lounge").contains(demoUserId("admin")));
        QVERIFY(settle(*viewer, "ayse.yilmaz"));
        // One join and three leaves were sent, but just one of the leaves changed anything, so
        // there are two events.
        QCOMPARE(about(*viewer, "VoiceStateChanged", "admin").size(), 2); // joined, left

        // The same rule for calls. This user is not in the list of cleanup(), so the first leave
        // is also what empties the room for later tests.
        const QString group = demoConversationId("group");
        QCOMPARE(post(conversationVoice(group, "join"), "mateo").status, 200);
        QCOMPARE(post(conversationVoice(group, "leave"), "mateo").status, 204);
        QCOMPARE(post(conversationVoice(group, "leave"), "mateo").status, 204);
        QVERIFY(inConversation("group").isEmpty());

        // Nothing to leave in a channel that is not a voice channel, or not there at all.
        const TestHttpReply text = post(channelVoice(channel(kCommunity, "general"), "leave"), "admin");
        QCOMPARE(text.status, 400);
        QCOMPARE(text.errorCode(), QStringLiteral("voice.channel_type_invalid"));
        // Repeating a leave is forgiven, but a wrong address is not: the channel must exist and be
        // a voice channel, with the same codes that a join uses.
        const TestHttpReply unknown =
            post(channelVoice(QUuid::createUuid().toString(QUuid::WithoutBraces), "leave"), "admin");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.errorCode(), QStringLiteral("voice.channel_not_found"));
    }

    // One who is in a room may leave it even after losing the right to join it.
    void leavingNeedsNoAccess() {
        // Opened before the placement, unlike in the refusal test, because here both the arrival
        // and the departure are to be counted.
        auto viewer = hubFor("demo", {kGameNight});
        // She is timed out in this server, so the normal join would answer 403. The test control
        // puts her there as if the timeout had come after she joined.
        placeInChannel("hana.sato", kGameNight, "Squad 2");
        QCOMPARE(post(channelVoice(channel(kGameNight, "Squad 2"), "leave"), "hana.sato").status, 204);
        QVERIFY(!inChannel(kGameNight, "Squad 2").contains(demoUserId("hana.sato")));
        QVERIFY(settle(*viewer, "demo"));
        const QList<QJsonObject> told = about(*viewer, "VoiceStateChanged", "hana.sato");
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.last()["action"].toString(), QStringLiteral("left"));
    }

    // A channel's voice events and its roster reach those who may view it, nobody else: not a
    // member of the server whom a rule hides it from, not someone outside the server.
    void channelEventsReachOnlyThoseWhoSeeTheChannel() {
        // Three listeners with three standings: one who may view the channel, a member of the same
        // server whom the rule hides it from, and one who listens in another server.
        auto maintainer = hubFor("liam_oconnor", {kLounge});
        auto hiddenFrom = hubFor("kwame", {kLounge});
        auto outsider = hubFor("ayse.yilmaz", {kCommunity});
        const QString officeHours = channel(kLounge, "Office hours");

        QCOMPARE(post(channelVoice(officeHours, "join"), "demo").status, 200);
        // Waiting for the event that must arrive also shows that it has been sent before the
        // silence of the other two is judged.
        QVERIFY(maintainer->waitFor("VoiceStateChanged", "channelId", officeHours));
        QCOMPARE(maintainer->payloads("VoiceStateChanged").last(),
                 (QJsonObject{{"action", "joined"},
                              {"serverId", demoServerId(kLounge)},
                              {"channelId", officeHours},
                              {"userId", demoUserId("demo")},
                              {"displayName", "Demo User"},
                              {"avatarUrl", QJsonValue()}}));
        QCOMPARE(inChannel(kLounge, "Office hours", "liam_oconnor"), QStringList{demoUserId("demo")});
        // Asked of the same room at the same time as the line before, so the empty list comes from
        // the viewer's rights and not from an empty room.
        QCOMPARE(inChannel(kLounge, "Office hours", "kwame"), QStringList{});

        // A connection can prove its silence for itself alone, so each of the two is settled on
        // its own.
        QVERIFY(settle(*hiddenFrom, "kwame"));
        QVERIFY(settle(*outsider, "ayse.yilmaz"));
        QVERIFY(hiddenFrom->payloads("VoiceStateChanged").isEmpty());
        QVERIFY(outsider->payloads("VoiceStateChanged").isEmpty());
    }

    // Call events and call pings go to each member of the conversation, wherever their client is.
    void conversationEventsReachItsMembers() {
        const QString group = demoConversationId("group");
        auto caller = hubFor("demo");
        auto member = hubFor("priya.nair");
        auto directPartner = hubFor("ayse.yilmaz");
        auto outsider = hubFor("kwame");
        // Someone outside the conversation cannot enter its group. The member does so in the next
        // line, which sets up the case of one connection reachable in two ways.
        QVERIFY(!outsider->invoke("JoinConversation", group));
        QVERIFY(member->invoke("JoinConversation", group));

        QCOMPARE(post(conversationVoice(group, "join"), "demo").status, 200);
        QCOMPARE(post(conversationVoice(group, "ping"), "demo").status, 204);
        // The join was sent before the ping. Once the ping is here the events of the join have
        // arrived as well, so they can be counted below without another marker.
        QVERIFY(member->waitForCount("ConversationVoicePingReceived", 1));
        QCOMPARE(member->payloads("ConversationVoicePingReceived").constFirst(),
                 (QJsonObject{{"conversationId", group},
                              {"actorUserId", demoUserId("demo")},
                              {"actorDisplayName", "Demo User"},
                              {"conversationName", "Release crew"}}));
        // The member's connection is in the conversation's group and its user's: told once.
        QCOMPARE(member->payloads("ConversationVoiceStateChanged").size(), 1);
        QCOMPARE(member->payloads("ConversationVoiceStateChanged").constFirst()["userId"].toString(),
                 demoUserId("demo"));
        // The caller's own connections hear the ping too; clients ignore their own.
        QVERIFY(caller->waitForCount("ConversationVoicePingReceived", 1));

        // A direct conversation has no name to show.
        const QString direct = demoConversationId("direct");
        QCOMPARE(post(conversationVoice(direct, "ping"), "ayse.yilmaz").status, 204);
        QVERIFY(caller->waitFor("ConversationVoicePingReceived", "conversationId", direct));
        // The field is present with a null value, so the client has to find a title of its own,
        // for example from the caller's name.
        QVERIFY(caller->payloads("ConversationVoicePingReceived").last()["conversationName"].isNull());
        QVERIFY(directPartner->waitFor("ConversationVoicePingReceived", "conversationId", direct));

        QVERIFY(settle(*directPartner, "ayse.yilmaz"));
        QVERIFY(settle(*outsider, "kwame"));
        // Neither belongs to the group conversation, so they must have heard nothing of its call.
        // Any ping they did get has to be that of the direct conversation.
        for (const HubTestClient* hub : {directPartner.get(), outsider.get()}) {
            QVERIFY(hub->payloads("ConversationVoiceStateChanged").isEmpty());
            for (const QJsonObject& ping : hub->payloads("ConversationVoicePingReceived"))
                QCOMPARE(ping["conversationId"].toString(), direct);
        }
    }

    void conversationsListTheirMembers() {
        const TestHttpReply listed = client().get("/api/conversations", as("demo"));
        QVERIFY2(listed.status == 200, listed.describe());
        const QJsonArray conversations = listed.jsonArray();
        // The seed gives this user two conversations, and the order is part of the check: the
        // indexes below rely on it.
        QCOMPARE(conversations.size(), 2);
        const QJsonObject group = conversations[0].toObject(); // changed most recently
        QCOMPARE(group["id"].toString(), demoConversationId("group"));
        QCOMPARE(group["type"].toString(), QStringLiteral("group"));
        QCOMPARE(group["name"].toString(), QStringLiteral("Release crew"));
        QVERIFY(group["lastMessage"].isNull());
        QVERIFY(group["lastMessageAt"].isNull());
        // The names are joined with an owner mark, so one comparison covers who is in the group,
        // in which order, and that it has exactly one owner.
        QStringList members;
        for (const QJsonValue& member : group["members"].toArray())
            members.append(member["username"].toString() + (member["isOwner"].toBool() ? " (owner)" : ""));
        QCOMPARE(members, (QStringList{"demo (owner)", "jonas.berg", "priya.nair", "mateo"}));
        const QJsonObject direct = conversations[1].toObject();
        QCOMPARE(direct["type"].toString(), QStringLiteral("direct"));
        QVERIFY(direct["name"].isNull());
        // The status is taken from the reply itself, because it may differ with whoever is
        // connected at the time. All other fields must match exactly, and the object may have no
        // further ones.
        QCOMPARE(direct["members"][1].toObject(), (QJsonObject{{"userId", demoUserId("ayse.yilmaz")},
                                                               {"username", "ayse.yilmaz"},
                                                               {"displayName", "Ayşe Yılmaz"},
                                                               {"avatarUrl", QJsonValue()},
                                                               {"status", direct["members"][1]["status"]},
                                                               {"isOwner", false}}));

        QCOMPARE(client().get("/api/conversations", as("kwame")).jsonArray(), QJsonArray());
        const QString groupPath = "/api/conversations/" + demoConversationId("group");
        // Another member asks for the single conversation and must get the same object as the list
        // gave, so the two routes may not drift apart.
        QCOMPARE(client().get(groupPath, as("jonas.berg")).json(), group);
        // Answers as an unknown conversation would, without saying that it exists. The code is the
        // one the voice routes use.
        const TestHttpReply refused = client().get(groupPath, as("kwame"));
        QCOMPARE(refused.status, 404);
        QCOMPARE(refused.errorCode(), QStringLiteral("voice.conversation_not_found"));
    }

    // Each row gives who moves whom, where the target sits before, where he is to go, and the
    // answer. The rows follow one server at a time, because rank, ownership and channel rules
    // belong to a server.
    void moveMember_data() {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("placeKey"); // empty: the target is in no room
        QTest::addColumn<QString>("placeId");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        const QString squad1 = channel(kGameNight, "Squad 1");
        const QString squad2 = channel(kGameNight, "Squad 2");
        const QString lounge = channel(kCommunity, "Lounge");
        const QString pairing = channel(kCommunity, "Pair programming");
        const QString studio = channel(kDesignStudio, "Studio");
        const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString ch = QStringLiteral("channelId");

        // Game Night: mehmet_kaya owns it; demo is a Moderator (rank 3, MoveMembers); mateo and
        // kwame are Squad (rank 2); hana.sato is timed out.
        QTest::newRow("a lower rank") << "demo"
                                      << "mateo" << kGameNight << ch << squad1 << squad2 << 204 << "";
        QTest::newRow("without MoveMembers")
            << "kwame"
            << "mateo" << kGameNight << ch << squad1 << squad2 << 403 << "permissions.missing";
        // Moving oneself is not an exception: without the permission it is refused, though the
        // same user could simply join the other channel. The next row has the permission and is
        // allowed.
        QTest::newRow("oneself without MoveMembers")
            << "kwame"
            << "kwame" << kGameNight << ch << squad1 << squad2 << 403 << "permissions.missing";
        QTest::newRow("oneself with MoveMembers")
            << "demo"
            << "demo" << kGameNight << ch << squad1 << squad2 << 204 << "";
        // The moderator holds the permission but the owner stands above him, so the permission
        // alone is not enough.
        QTest::newRow("the owner, by a moderator")
            << "demo"
            << "mehmet_kaya" << kGameNight << ch << squad1 << squad2 << 403 << "permissions.missing";
        QTest::newRow("anyone, by the owner") << "mehmet_kaya"
                                              << "demo" << kGameNight << ch << squad1 << squad2 << 204 << "";
        // Success without any effect: source and destination are equal, so moveMember() expects
        // 204 but no event and no request to the client.
        QTest::newRow("the channel one is in")
            << "demo"
            << "mateo" << kGameNight << ch << squad1 << squad1 << 204 << "";
        // The actor is allowed to move her, but she could not join the destination herself, as she
        // is timed out. A move does not get round the target's own limits, and the error speaks of
        // the channel, not of the actor's permission.
        QTest::newRow("a member who may not join") << "demo"
                                                   << "hana.sato" << kGameNight << ch << squad1 << squad2
                                                   << 400 << "moderation.move_target_channel_invalid";
        // Zephrin Community: demo owns it; admin and liam_oconnor are Moderators (rank 3);
        // Pair programming lets only Moderators connect.
        QTest::newRow("the same rank")
            << "admin"
            << "liam_oconnor" << kCommunity << ch << lounge << pairing << 403 << "permissions.missing";
        QTest::newRow("the owner") << "admin"
                                   << "demo" << kCommunity << ch << lounge << pairing << 403
                                   << "permissions.missing";
        // The actor may connect to this channel and the target may not. It is the target's right
        // that decides.
        QTest::newRow("into a channel the member may not join")
            << "admin"
            << "jonas.berg" << kCommunity << ch << lounge << pairing << 400
            << "moderation.move_target_channel_invalid";
        QTest::newRow("into a text channel")
            << "admin"
            << "ayse.yilmaz" << kCommunity << ch << lounge << channel(kCommunity, "general") << 400
            << "moderation.move_target_channel_invalid";
        // The channel exists, but in another server, and answers like the unknown one in the next
        // row.
        QTest::newRow("into another server's channel")
            << "admin"
            << "ayse.yilmaz" << kCommunity << ch << lounge << studio << 404
            << "moderation.move_target_channel_not_found";
        QTest::newRow("into an unknown channel") << "admin"
                                                 << "ayse.yilmaz" << kCommunity << ch << lounge << unknown
                                                 << 404 << "moderation.move_target_channel_not_found";
        QTest::newRow("not in voice") << "admin"
                                      << "ayse.yilmaz" << kCommunity << ""
                                      << "" << pairing << 400 << "moderation.move_target_member_not_in_voice";
        // The target is in voice, though in a channel of another server. For the server named in
        // the path that counts as not being in voice, so its moderators cannot pull him out of a
        // room elsewhere.
        QTest::newRow("in voice in another server") << "admin"
                                                    << "mehmet_kaya" << kCommunity << ch << squad1 << lounge
                                                    << 400 << "moderation.move_target_member_not_in_voice";
        QTest::newRow("in a call") << "admin"
                                   << "priya.nair" << kCommunity << "conversationId"
                                   << demoConversationId("group") << lounge << 400
                                   << "moderation.move_target_member_not_in_voice";
        // An empty destination makes the test send an empty body, so the request is refused for
        // its form.
        QTest::newRow("no destination")
            << "admin"
            << "ayse.yilmaz" << kCommunity << ch << lounge << "" << 400 << "common.invalid_request";
        // Design Studio: elif-demir owns it; kwame is not a member.
        QTest::newRow("not a member") << "elif-demir"
                                      << "kwame" << kDesignStudio << ""
                                      << "" << studio << 404 << "moderation.member_not_found";
        // The actor is not in this server. He gets a code for the server, while the row before,
        // where the actor owns it, gets one for the member.
        QTest::newRow("someone else's server") << "kwame"
                                               << "priya.nair" << kDesignStudio << ""
                                               << "" << studio << 404 << "moderation.server_not_found";
    }

    // A move lands the member in the destination, tells his clients where to follow, and tells
    // the server's viewers the departure and the arrival; a refused one changes nothing.
    void moveMember() {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QString, server);
        QFETCH(QString, placeKey);
        QFETCH(QString, placeId);
        QFETCH(QString, destination);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Takes the target out even if the seed put him somewhere, so each row starts from the
        // room it names or from none.
        takeOut(target);
        if (!placeKey.isEmpty())
            place(target, placeKey, placeId);
        // Both connections open after the placement, so what they hear comes from the move alone.
        auto moved = hubFor(target);
        auto viewer = hubFor("sofia.rossi", {kGameNight, kCommunity});

        const QJsonObject body =
            destination.isEmpty() ? QJsonObject() : QJsonObject{{"channelId", destination}};
        const TestHttpReply reply = move(server, target, body, actor);
        QCOMPARE(reply.status, status);
        // For a successful move the expected code is empty, as the reply has no error to name.
        QCOMPARE(reply.errorCode(), code);

        QVERIFY(settle(*moved, target));
        QVERIFY(settle(*viewer, "sofia.rossi"));
        // A move to the channel the target is already in also answers 204, so the status alone
        // does not say whether anything should have happened.
        const bool changed = status == 204 && destination != placeId;
        const QList<QJsonObject> requests = moved->payloads("VoiceChannelMoveRequested");
        QStringList told;
        for (const QJsonObject& event : about(*viewer, "VoiceStateChanged", target))
            told.append(event["action"].toString() + " " + event["channelId"].toString());
        if (changed) {
            // Exactly one request, with both ends of the move: the client needs the old channel to
            // leave and the new one to join.
            QCOMPARE(requests, (QList<QJsonObject>{{{"serverId", demoServerId(server)},
                                                    {"fromChannelId", placeId},
                                                    {"toChannelId", destination}}}));
            // The departure must come first. A viewer who handled the arrival first would show the
            // member in two rooms, and a client that keeps one room per user might then remove him
            // altogether.
            QCOMPARE(told, (QStringList{"left " + placeId, "joined " + destination}));
            // The member's client then joins where it was sent, which finds him there already,
            // and its leave of the old channel takes him out of nothing.
            QCOMPARE(post(channelVoice(placeId, "leave"), target).status, 204);
            // Works as a join of the room one is in: it brings a fresh grant with a token, which
            // the client needs to connect to the new room.
            QCOMPARE(post(channelVoice(destination, "join"), target).status, 200);
        } else {
            QVERIFY(requests.isEmpty());
            QVERIFY(told.isEmpty());
        }
        // Rows without a room or with a call have no channel to look for, so the check of the
        // final place is left out for them.
        if (placeKey == QLatin1String("channelId")) {
            const QString where = changed ? destination : placeId;
            // The server is found from the channel, not taken from the row. In the row with the
            // target in another server the two differ: the move names one server while he still
            // sits in the other.
            const QString whereServer =
                where == channel(kGameNight, "Squad 1") || where == channel(kGameNight, "Squad 2")
                    ? kGameNight
                    : kCommunity;
            const TestHttpReply state =
                client().get("/api/servers/" + demoServerId(whereServer) + "/voice-state", as("sofia.rossi"));
            // Collects every channel of the server that lists the target, so still being in the
            // old one after a move would show as a second entry.
            QStringList rooms;
            for (const QJsonValue& entry : state.jsonArray()) {
                if (userIds(entry["participants"].toArray()).contains(demoUserId(target)))
                    rooms.append(entry["channelId"].toString());
            }
            QCOMPARE(rooms, QStringList{where});
        }
        // Several targets are not in the list of cleanup(), so they are taken out here.
        takeOut(target);
    }

    // Run last: liam_oconnor leaves Game Night for good.
    void leavingTheServerLeavesItsVoiceChannel() {
        const QString squad2 = channel(kGameNight, "Squad 2");
        // Placed before the viewer connects, so the departure is the one event about this member
        // that is counted below.
        placeInChannel("liam_oconnor", kGameNight, "Squad 2");
        auto viewer = hubFor("sofia.rossi", {kGameNight});
        const TestHttpReply left = client().deleteResource(
            "/api/servers/" + demoServerId(kGameNight) + "/membership", as("liam_oconnor"));
        QCOMPARE(left.status, 204);
        // No marker follows, so this relies on the voice departure being sent ahead of the change
        // of members. If the service told it the other way round, the count below could find
        // nothing.
        QVERIFY(viewer->waitFor("ServerMembersChanged", "serverId", demoServerId(kGameNight)));
        const QList<QJsonObject> told = about(*viewer, "VoiceStateChanged", "liam_oconnor");
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0]["action"].toString(), QStringLiteral("left"));
        QCOMPARE(told[0]["channelId"].toString(), squad2);
        QVERIFY(!inChannel(kGameNight, "Squad 2").contains(demoUserId("liam_oconnor")));

        // A call is not a server's: leaving another server keeps one in it.
        place("priya.nair", "conversationId", demoConversationId("group"));
        // The call belongs to the conversation, whose members stay the same when one of them
        // leaves a server. Ending every voice membership on such a departure would throw her out
        // of it.
        QCOMPARE(client()
                     .deleteResource("/api/servers/" + demoServerId(kDesignStudio) + "/membership",
                                     as("priya.nair"))
                     .status,
                 204);
        QCOMPARE(inConversation("group"), QStringList{demoUserId("priya.nair")});
    }

    // With every log category on, joins leave no token (nor the key) in the service's output.
    void theRoomTokenIsNeverLogged() {
        // A process and data folder of its own, because the log settings must be in place before
        // the start and the output has to be read directly.
        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "zephrin.*=true");
        process.setProcessEnvironment(environment);
        // Port 0 lets the system choose a free port, so this process can run next to the shared
        // one. Its address is then known only from its output.
        process.start(LocalServiceProcess::executablePath(),
                      {"--port", "0", "--data", dataDir.path(), "--seed", "demo"});
        QVERIFY(process.waitForStarted());
        // Scripts and tests read the port from this exact line.
        QString baseUrl;
        const QDeadlineTimer deadline(60000);
        // Ends in one of three ways: the address was found, a minute has passed, or the process
        // has died. The last spares the test the full wait when the service fails at once.
        while (baseUrl.isEmpty() && !deadline.hasExpired() && process.state() == QProcess::Running) {
            if (!process.canReadLine()) {
                // The time left can reach zero between the two checks. At least one millisecond is
                // passed on, since a negative value would mean to wait without end.
                process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                continue;
            }
            // trimmed() removes the line end, which would otherwise become part of the address.
            const QByteArray line = process.readLine().trimmed();
            const QByteArray prefix = "zephrin-localservice listening on ";
            if (line.startsWith(prefix))
                baseUrl = QString::fromUtf8(line.mid(prefix.size()));
        }
        QVERIFY2(!baseUrl.isEmpty(), "the service did not start");
        TestHttpClient local{QUrl(baseUrl)};
        DemoSessions sessions(local);
        QStringList tokens;
        // One token for each kind of room, as the two joins are separate routes. The second join
        // moves the same user out of the channel into the call.
        for (const QString& path : {channelVoice(channel(kCommunity, "Lounge"), "join"),
                                    conversationVoice(demoConversationId("group"), "join")}) {
            const TestHttpReply joined = local.send("POST", path, {}, sessions.as("demo"));
            QVERIFY2(joined.status == 200, joined.describe());
            tokens.append(joined.json()["token"].toString());
        }
        // Waiting for the process to end makes sure that the output read next is complete, with
        // anything written during shutdown.
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        const QByteArray log = process.readAllStandardError();
        // Shows that voice logging was really on. Without this an empty log would pass all the
        // checks below.
        QVERIFY2(log.contains("zephrin.localservice.voice"), log.constData());
        QFile secret(dataDir.filePath("voice-secret"));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        const QByteArray key = secret.readAll().toHex();
        // The signature and the claims are looked for separately, so a log line holding just a
        // piece of the token is found as well. The header is left out because it is the same in
        // every token and tells nothing.
        for (const QString& token : tokens) {
            QVERIFY(!token.isEmpty());
            QVERIFY(!log.contains(token.section('.', 2).toLatin1()));
            QVERIFY(!log.contains(token.section('.', 1, 1).toLatin1()));
        }
        // The key is searched for in its hex form, which is the form used for signing.
        QVERIFY(!log.contains(key));
    }
};

// Tests run in the order they are declared, which the ones that end memberships depend on.
QTEST_GUILESS_MAIN(TestVoice)
#include "tst_localservice_voice.moc"
