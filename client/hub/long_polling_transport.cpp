/*
 * Carries hub data over plain HTTP with two coroutine loops that share m_running and m_finished.
 * connect() has to succeed first: its own GET proves the connection, then it sets m_running and
 * leaves pollLoop() running by itself. send() fills m_outbox, which sendLoop() empties by POST.
 * Both loops report a failure through finish(), while stop() ends them quietly and sends DELETE.
 * Deleting the transport does not cancel a waiting coroutine, so a QPointer is checked before
 * members are touched after an await.
 */
#include "hub/long_polling_transport.h"

#include "core/logging.h"
#include "net/http_transport.h"

#include <QDateTime>
#include <QPointer>
#include <QUrlQuery>

namespace zephrin {

// Network error texts can quote the request URL, which holds the connection token; they stay out
// of errors and logs.
struct LongPollingTransport::Reply {
    HttpResponse response;
    bool discarded = false; // the transport died while the request ran
};

LongPollingTransport::LongPollingTransport(HttpTransport& http, AccessTokenFactory accessTokenFactory,
                                           QObject* parent)
    : HubTransport(parent)
    , m_http(http)
    , m_accessTokenFactory(std::move(accessTokenFactory)) {}

LongPollingTransport::~LongPollingTransport() = default;

QCoro::Task<LongPollingTransport::Reply> LongPollingTransport::request(QByteArray method, QByteArray body) {
    QPointer self(this);
    HttpTransport& http = m_http;
    const QString token = co_await m_accessTokenFactory();
    if (!self)
        co_return Reply{{}, true};
    // Works on a copy, so each GET adds its own "_" parameter to the stored URL instead of piling
    // them up in m_url.
    QUrl url = m_url;
    if (method == "GET") {
        // Defeats caches between the client and the service.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("_"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        url.setQuery(query);
    }
    HttpRequest request{method, url, {}, std::move(body)};
    if (!token.isEmpty())
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    if (method == "POST")
        request.setHeader("Content-Type", "text/plain;charset=UTF-8");
    HttpResponse response = co_await http.send(std::move(request));
    // Read after the await: if the transport was deleted while a poll waited, discarded is true
    // and the loops return without touching a member.
    co_return Reply{std::move(response), !self};
}

QCoro::Task<std::optional<HubError>> LongPollingTransport::connect(QUrl url) {
    QPointer self(this);
    m_url = url;
    const Reply first = co_await request("GET");
    if (first.discarded || !self)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("transport discarded")};
    if (first.response.networkFailed)
        co_return HubError{HubError::Kind::Transport, QStringLiteral("long polling failed: no answer")};
    if (first.response.status == 401)
        co_return HubError::unauthorized();
    if (first.response.status != 200)
        co_return HubError{
            HubError::Kind::Transport,
            QStringLiteral("long polling failed: Status code '%1'").arg(first.response.status)};
    // Set before received is emitted, because a slot that answers at once through send() would
    // otherwise have its data dropped.
    m_running = true;
    if (!first.response.body.isEmpty())
        emit received(first.response.body);
    pollLoop();
    co_return std::nullopt;
}

QCoro::Task<> LongPollingTransport::pollLoop() {
    QPointer self(this);
    while (self && m_running) {
        const Reply reply = co_await request("GET");
        // A reply that arrives after stop() or finish() is dropped, even a 200 with a body.
        if (reply.discarded || !self || !m_running)
            co_return;
        const HttpResponse& response = reply.response;
        if (response.networkFailed) {
            finish(HubError{HubError::Kind::Transport, QStringLiteral("poll failed: no answer")});
            co_return;
        }
        if (response.status == 204) {
            finish(std::nullopt); // the service ended the connection
            co_return;
        }
        if (response.status != 200) {
            finish(HubError{HubError::Kind::Transport,
                            QStringLiteral("poll failed: Status code '%1'").arg(response.status)});
            co_return;
        }
        if (!response.body.isEmpty())
            emit received(response.body);
    }
}

void LongPollingTransport::send(const QByteArray& data) {
    // Data handed over before connect() succeeds or after the end is dropped without an error.
    if (!m_running)
        return;
    m_outbox.append(data);
    if (!m_sending)
        sendLoop();
}

QCoro::Task<> LongPollingTransport::sendLoop() {
    QPointer self(this);
    m_sending = true;
    // One POST at a time keeps the messages in order.
    while (self && m_running && !m_outbox.isEmpty()) {
        // Takes the whole queue: if "a" and "b" were queued during the last POST, the next one
        // carries "ab". Nothing separates them, so the data must bring its own framing.
        const Reply reply = co_await request("POST", std::exchange(m_outbox, {}));
        if (reply.discarded || !self)
            co_return;
        if (!reply.response.isSuccess() && m_running) {
            finish(HubError{HubError::Kind::Transport,
                            QStringLiteral("send failed: Status code '%1'").arg(reply.response.status)});
            break;
        }
    }
    if (self)
        m_sending = false;
}

QCoro::Task<> LongPollingTransport::stop() {
    if (!m_running)
        co_return;
    // Both flags change before the DELETE goes out, so the 204 that ends the poll does not emit
    // closed for a stop the caller asked for.
    m_running = false;
    m_finished = true;
    // The service answers the waiting poll with 204 once the connection is deleted.
    co_await request("DELETE");
}

void LongPollingTransport::finish(std::optional<HubError> error) {
    // Polling and sending can both fail; the first to get here decides the error, and closed is
    // not emitted again.
    if (m_finished)
        return;
    m_finished = true;
    m_running = false;
    emit closed(error);
}

} // namespace zephrin
