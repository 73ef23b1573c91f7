#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

// A bare hub connection for tests of the service's delivery: negotiates, opens the WebSocket,
// shakes hands, and keeps every invocation the service sends, in order of arrival. Waits are
// bounded and wait on the socket, never on time alone.
class HubTestClient : public QObject {
    Q_OBJECT

public:
    struct Event {
        QString name;
        QJsonObject payload;
    };

    HubTestClient(QUrl baseUrl, QString accessToken, QObject* parent = nullptr);

    // Negotiates and completes the handshake; false (see errorString) otherwise.
    bool open();
    // Invokes a hub method with one id and waits for its completion; false when it failed.
    bool invoke(const QString& method, const QString& id);

    const QList<Event>& events() const { return m_events; }
    // Payloads of one event, oldest first.
    QList<QJsonObject> payloads(const QString& name) const;
    // Waits until an event of that name whose `field` equals `value` has arrived.
    bool waitFor(const QString& name, const QString& field, const QString& value);
    // Waits until at least `count` events of that name have arrived.
    bool waitForCount(const QString& name, int count);
    QString errorString() const { return m_error; }

private:
    void onText(const QString& text);
    bool waitUntil(const std::function<bool()>& done);

    QUrl m_baseUrl;
    QString m_accessToken;
    QWebSocket m_socket;
    QByteArray m_buffer;
    bool m_handshakeDone = false;
    int m_nextInvocation = 1;
    QHash<QString, QJsonObject> m_completions; // by invocation id
    QList<Event> m_events;
    QString m_error;
};
