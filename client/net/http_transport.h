#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

namespace zephrin {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray& name, const QByteArray& value);
};

// What came back: a status and body, or a network failure (no response at all).
struct HttpResponse {
    bool networkFailed = false;
    int status = 0;
    QByteArray body;
    QString errorText; // the network layer's description, for logs only

    bool isSuccess() const { return !networkFailed && status >= 200 && status < 300; }
};

// Sends requests on a shared QNetworkAccessManager. No time-out: a request waits as long as the
// network layer lets it.
class HttpTransport {
public:
    // `userAgent` tells the service's session list which application signed in.
    explicit HttpTransport(QNetworkAccessManager& network, QByteArray userAgent = {})
        : m_network(network)
        , m_userAgent(std::move(userAgent))
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    QNetworkAccessManager& m_network;
    QByteArray m_userAgent;
};

} // namespace zephrin
