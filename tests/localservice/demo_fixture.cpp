/*
 * Brings up a demo service with changed data and gives tests shared ways to sign in, connect to
 * the hub and post. The service runs once to create its database, is stopped while the database is
 * edited directly, and then starts again on the result. DemoSessions keeps one session per
 * username, and openDemoHub() takes its access token from there, so REST and hub calls of a user
 * share a session. Start-up problems are returned through `error`, while a failed sign-in or hub
 * connection ends the test process through qFatal.
 */
#include "demo_fixture.h"

#include "db/database.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "seed/demo_community.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"

#include <QDateTime>
#include <QDir>

// `error` must not be null, since the failure paths write to it. After a failed preparation the
// service is left stopped.
bool startPreparedDemo(LocalServiceProcess& service, const std::function<bool(Database&)>& prepare,
                       QString* error) {
    if (!service.start()) {
        *error = service.errorString();
        return false;
    }
    service.stop();
    {
        // The inner block destroys the Database before the second start, so the test's handle is
        // gone when the service opens the file again.
        Database db;
        if (!db.open(QDir(service.dataDir()).filePath("zephrin-localservice.sqlite3"), error))
            return false;
        if (!prepare(db)) {
            *error = QStringLiteral("the demo data folder could not be prepared");
            return false;
        }
    }
    if (!service.start()) {
        *error = service.errorString();
        return false;
    }
    return true;
}

bool startRestrictedDemo(LocalServiceProcess& service, QString* error) {
    const QString community = QStringLiteral("Zephrin Community");
    return startPreparedDemo(
        service,
        [&](Database& db) {
            // The update runs only if the insert succeeded, and either failure makes the whole
            // preparation fail. The timeout is 86,400,000 ms from now, which is 24 × 60 × 60 ×
            // 1000, or one day.
            return db.run(
                       "INSERT INTO permission_overrides (id, server_id, scope_type, scope_id, target_type, "
                       "target_user_id, deny_permissions) VALUES (?, ?, 'channel', ?, 'Member', ?, ?)",
                       {"test-rule", demoServerId(community), demoChannelId(community, "general"),
                        demoUserId("kwame"), R"(["ReadMessageHistory"])"}) &&
                   db.run("UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?",
                          {QDateTime::currentMSecsSinceEpoch() + 86'400'000LL, demoServerId(community),
                           demoUserId("sofia.rossi")});
        },
        error);
}

QString messagesPath(const QString& channelId) {
    return "/api/channels/" + channelId + "/messages";
}

// Signs in on first use and answers from the cache afterwards, so a session put in by remember()
// is used without a login.
QJsonObject DemoSessions::of(const QString& username) {
    if (!m_sessions.contains(username)) {
        const TestHttpReply reply = serviceTest::login(m_client, username, kDemoPassword);
        if (reply.status != 200)
            qFatal("cannot sign in %s: %s", qPrintable(username), reply.describe().constData());
        m_sessions.insert(username, reply.json());
    }
    return m_sessions[username];
}

TestHeaders DemoSessions::as(const QString& username) {
    return serviceTest::authHeaders(of(username));
}

std::unique_ptr<HubTestClient> openDemoHub(const QUrl& baseUrl, DemoSessions& sessions,
                                           const QString& username) {
    auto hub =
        std::make_unique<HubTestClient>(baseUrl, sessions.of(username).value("accessToken").toString());
    if (!hub->open())
        qFatal("hub for %s: %s", qPrintable(username), qPrintable(hub->errorString()));
    return hub;
}

QJsonObject postThroughTestControls(TestHttpClient& client, const QString& username, const QString& channelId,
                                    const QString& content, const QString& replyTo) {
    // The author is named in the body and no authorization header is sent, so the user needs no
    // session.
    QJsonObject body{{"authorUsername", username}, {"content", content}};
    // The field is left out, not sent empty, when the message answers nothing.
    if (!replyTo.isEmpty())
        body.insert("replyToMessageId", replyTo);
    const TestHttpReply reply = client.post("/api/_test/channels/" + channelId + "/messages", body);
    if (reply.status != 201)
        qWarning("posting as %s: %s", qPrintable(username), reply.describe().constData());
    return reply.json();
}
