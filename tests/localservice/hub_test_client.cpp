/*
 * Speaks the service's hub protocol over a WebSocket and records what arrives, so tests can check
 * deliveries. open() negotiates over HTTP, connects with the token it got and exchanges the
 * handshake; only then can invoke() be used. onText() splits incoming text into records and files
 * them as events or completions. The waiting methods go through waitUntil(), which runs a local
 * event loop and tests its condition again after each socket signal.
 */
#include "hub_test_client.h"

#include "test_http_client.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

namespace {
constexpr char kRecordSeparator = '\x1e';
// Milliseconds for one wait. open() makes two waits, so connecting and shaking hands can take up
// to 40 seconds after the negotiation.
constexpr int kWaitMs = 20000;

QByteArray frame(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + kRecordSeparator;
}
} // namespace

HubTestClient::HubTestClient(QUrl baseUrl, QString accessToken, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_accessToken(std::move(accessToken)) {
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &HubTestClient::onText);
}

// The condition is tested before the loop first runs, so something that has already arrived
// returns at once. The deadline covers the whole wait and is not extended by messages. The
// connections end with the local loop, which is their receiver.
bool HubTestClient::waitUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // onText was connected first, so what arrived is recorded before the loop wakes.
    connect(&m_socket, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(kWaitMs);
    // A lost connection ends the wait early, as nothing more can arrive. The condition is tested
    // once more on return, so an event that came just before the disconnect still counts.
    while (!done() && deadline.isActive() && m_socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    return done();
}

bool HubTestClient::open() {
    TestHttpClient http(m_baseUrl);
    const TestHttpReply negotiated =
        http.post("/hubs/chat/negotiate?negotiateVersion=1", {}, TestHttpClient::bearer(m_accessToken));
    const QString token = negotiated.json().value("connectionToken").toString();
    if (negotiated.status != 200 || token.isEmpty()) {
        m_error = "negotiation failed: " + negotiated.describe();
        return false;
    }
    QUrl url = m_baseUrl;
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/hubs/chat"));
    // The connection token ties the socket to the negotiation, and the access token travels in the
    // query instead of a header.
    url.setQuery(QUrlQuery{{"id", token}, {"access_token", m_accessToken}});
    m_socket.open(url);
    if (!waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; })) {
        m_error = "the WebSocket did not open: " + m_socket.errorString();
        return false;
    }
    m_socket.sendTextMessage(QString::fromUtf8(frame({{"protocol", "json"}, {"version", 1}})));
    // The first record received is taken as the handshake answer, so no invocation may be sent
    // before this wait ends.
    if (!waitUntil([this] { return m_handshakeDone; })) {
        m_error = "no handshake answer";
        return false;
    }
    return true;
}

bool HubTestClient::invoke(const QString& method, const QString& id) {
    // Each call gets its own number, which lets a completion be matched to it even when other
    // messages arrive in between.
    const QString invocationId = QString::number(m_nextInvocation++);
    m_socket.sendTextMessage(QString::fromUtf8(frame(
        {{"type", 1}, {"invocationId", invocationId}, {"target", method}, {"arguments", QJsonArray{id}}})));
    if (!waitUntil([&] { return m_completions.contains(invocationId); })) {
        m_error = method + " got no answer";
        return false;
    }
    // Taken out so the map does not grow. A completion without an "error" text leaves m_error
    // empty, which means success.
    const QJsonObject completion = m_completions.take(invocationId);
    m_error = completion.value("error").toString();
    return m_error.isEmpty();
}

QList<QJsonObject> HubTestClient::payloads(const QString& name) const {
    QList<QJsonObject> list;
    for (const Event& event : m_events) {
        if (event.name == name)
            list.append(event.payload);
    }
    return list;
}

// Searches everything recorded since the connection opened, so an event that came before this call
// satisfies it too.
bool HubTestClient::waitFor(const QString& name, const QString& field, const QString& value) {
    return waitUntil([&] {
        for (const QJsonObject& payload : payloads(name)) {
            if (payload.value(field).toString() == value)
                return true;
        }
        return false;
    });
}

// The count is a total, not a number of new events: with two already recorded, a count of 3 waits
// for one more.
bool HubTestClient::waitForCount(const QString& name, int count) {
    return waitUntil([&] { return payloads(name).size() >= count; });
}

void HubTestClient::onText(const QString& text) {
    m_buffer += text.toUtf8();
    qsizetype end = 0;
    // WebSocket messages and records need not line up. One message may hold several records, and
    // an unfinished record stays in the buffer until its separator arrives.
    while ((end = m_buffer.indexOf(kRecordSeparator)) >= 0) {
        const QJsonObject message = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (!m_handshakeDone) {
            m_handshakeDone = true; // {} on success
            continue;
        }
        // Type 1 is an invocation by the service, of which only the first argument is kept, as an
        // object. Type 3 completes one of our own calls.
        switch (message.value("type").toInt()) {
        case 1:
            m_events.append({message.value("target").toString(),
                             message.value("arguments").toArray().first().toObject()});
            break;
        case 3:
            m_completions.insert(message.value("invocationId").toString(), message);
            break;
        default:
            break; // pings and the rest
        }
    }
}
