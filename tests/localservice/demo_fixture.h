#pragma once

#include "test_http_client.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class Database;
class HubTestClient;
class LocalServiceProcess;

// Starts the service (made with --seed demo) once to seed its data folder, stops it, lets
// `prepare` change the database, and starts it again.
bool startPreparedDemo(LocalServiceProcess& service, const std::function<bool(Database&)>& prepare,
                       QString* error);

// startPreparedDemo giving the folder what the seed does not have: kwame may view Zephrin
// Community #general but not read its history; sofia.rossi is timed out there for a day.
bool startRestrictedDemo(LocalServiceProcess& service, QString* error);

// The REST path of a channel's messages.
QString messagesPath(const QString& channelId);

// Sessions of demo users, each signed in once with the demo password.
class DemoSessions {
public:
    explicit DemoSessions(TestHttpClient& client)
        : m_client(client) {}

    QJsonObject of(const QString& username);
    TestHeaders as(const QString& username);
    // A session got some other way, such as a fresh registration.
    void remember(const QString& username, const QJsonObject& session) {
        m_sessions.insert(username, session);
    }
    bool has(const QString& username) const { return m_sessions.contains(username); }

private:
    TestHttpClient& m_client;
    QHash<QString, QJsonObject> m_sessions;
};

// A hub connection of a demo user, handshake done; the test stops when it cannot open.
std::unique_ptr<HubTestClient> openDemoHub(const QUrl& baseUrl, DemoSessions& sessions,
                                           const QString& username);

// Posted through the test controls: any author, no pacing, handled like a message that author
// sent. Answers the message, or {} after a warning.
QJsonObject postThroughTestControls(TestHttpClient& client, const QString& username, const QString& channelId,
                                    const QString& content, const QString& replyTo = {});
