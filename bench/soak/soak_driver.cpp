// Traffic for the soak benchmark. `prepare` signs the demo user in and writes the client's data
// folder so the client starts signed in; `drive` then makes one change a second for the given
// minutes, the way other people and the network would: another member's presence and display
// name, a server renamed by its owner, a message in the channel the client shows (edited,
// reacted to, and deleted again 20 messages later, so the list on screen keeps its size), and
// every minute the demo user's hub connection dropped.
// Usage: soak_driver prepare <service URL> <client data folder>
//        soak_driver drive <service URL> <minutes>
#include "test_http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cstdio>

namespace {

QJsonObject signIn(TestHttpClient& http, const QString& username) {
    return http
        .post(QStringLiteral("/api/auth/login"), {{"identifier", username}, {"password", "demo-password"}})
        .json();
}

bool writeJson(const QString& path, const QJsonObject& object) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) > 0;
}

int prepare(TestHttpClient& http, const QString& dataDir) {
    const QJsonObject session = signIn(http, QStringLiteral("demo"));
    if (session.value("accessToken").toString().isEmpty()) {
        std::fprintf(stderr, "soak_driver: the demo user could not sign in\n");
        return 1;
    }
    QDir().mkpath(dataDir);
    const QString user =
        QString::fromUtf8(QJsonDocument(session.value("user").toObject()).toJson(QJsonDocument::Compact));
    const bool written = writeJson(QDir(dataDir).filePath("dev-tokens.json"),
                                   {{"accessToken", session.value("accessToken")},
                                    {"refreshToken", session.value("refreshToken")}}) &&
                         writeJson(QDir(dataDir).filePath("local-storage.json"), {{"user", user}});
    return written ? 0 : 1;
}

int drive(TestHttpClient& http, int minutes) {
    const QString other = signIn(http, QStringLiteral("ayse.yilmaz")).value("accessToken").toString();
    const QString owner = signIn(http, QStringLiteral("demo")).value("accessToken").toString();
    QString serverId;
    QString communityId;
    for (const QJsonValue& server : http.get("/api/servers", TestHttpClient::bearer(owner)).jsonArray()) {
        if (server.toObject().value("name").toString() == u"Game Night")
            serverId = server.toObject().value("id").toString();
        if (server.toObject().value("name").toString() == u"Zephrin Community")
            communityId = server.toObject().value("id").toString();
    }
    // The client opens the first server's first text channel.
    QString channelId;
    for (const QJsonValue& channel :
         http.get("/api/servers/" + communityId + "/channels", TestHttpClient::bearer(owner)).jsonArray()) {
        if (channel.toObject().value("name").toString() == u"welcome")
            channelId = channel.toObject().value("id").toString();
    }
    if (other.isEmpty() || owner.isEmpty() || serverId.isEmpty() || channelId.isEmpty()) {
        std::fprintf(stderr, "soak_driver: could not prepare the traffic\n");
        return 1;
    }
    static const QStringList statuses{"online", "idle", "dnd", "offline"};
    QStringList recent;
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; clock.elapsed() < qint64(minutes) * 60000; ++tick) {
        switch (tick % 4) {
        case 0:
        case 2:
            http.patch("/api/users/me", {{"status", statuses[(tick / 2) % statuses.size()]}},
                       TestHttpClient::bearer(other));
            break;
        case 1:
            http.patch("/api/users/me", {{"displayName", QStringLiteral("Ayşe %1").arg(tick)}},
                       TestHttpClient::bearer(other));
            break;
        case 3:
            http.patch("/api/servers/" + serverId, {{"name", QStringLiteral("Game Night %1").arg(tick % 7)}},
                       TestHttpClient::bearer(owner));
            break;
        }
        // One message a tick; its edit and reaction a tick later; deleted 20 ticks later.
        const QString messages = "/api/channels/" + channelId + "/messages";
        const QString posted =
            http.post("/api/_test/channels/" + channelId + "/messages",
                      {{"authorUsername", "ayse.yilmaz"}, {"content", QStringLiteral("soak %1").arg(tick)}})
                .json()
                .value("id")
                .toString();
        if (!recent.isEmpty()) {
            const QString previous = recent.last();
            http.patch(messages + "/" + previous,
                       {{"content", QStringLiteral("soak %1, edited").arg(tick - 1)}},
                       TestHttpClient::bearer(other));
            http.send("PUT", messages + "/" + previous + "/reactions/me", R"({"unicodeEmoji":"👍"})",
                      TestHttpClient::bearer(other));
        }
        if (!posted.isEmpty())
            recent.append(posted);
        if (recent.size() > 20)
            http.deleteResource(messages + "/" + recent.takeFirst(), TestHttpClient::bearer(other));
        if (tick > 0 && tick % 60 == 0)
            http.post("/api/_test/hub/drop", {{"username", "demo"}});
        QThread::msleep(1000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: soak_driver prepare <URL> <data folder> | drive <URL> <minutes>\n");
        return 2;
    }
    TestHttpClient http{QUrl(args[2])};
    if (args[1] == u"prepare")
        return prepare(http, args[3]);
    if (args[1] == u"drive")
        return drive(http, args[3].toInt());
    return 2;
}
