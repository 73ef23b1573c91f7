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
    explicit HttpTransport(QNetworkAccessManager& network) : m_network(network) {}

    QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    QNetworkAccessManager& m_network;
};

} // namespace zephrin
