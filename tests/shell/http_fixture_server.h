#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace zephrin::testing {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// What the fixture answers on one path.
struct FixtureResponse {
    int status = 200;
    RawHeaders headers;
    QByteArray body;
    // Close the connection after this many body bytes while Content-Length still announces all.
    qsizetype cutAfter = -1;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    RawHeaders headers;
    QByteArray body;

    // The first header of that name (any letter case), or an empty array.
    QByteArray header(const QByteArray& name) const;
};

// A small HTTP/1.1 server on loopback for transfer tests: fixed answers per path (404 for any
// other), every request recorded with its raw body. One request per connection.
class HttpFixtureServer : public QObject {
    Q_OBJECT

public:
    explicit HttpFixtureServer(QObject* parent = nullptr);
    ~HttpFixtureServer() override;

    // Plain HTTP on 127.0.0.1.
    bool listen();
    // HTTPS with the given certificate, on every local address (127.0.0.2 included).
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);

    QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    void route(const QByteArray& path, FixtureResponse response);
    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A URL on a port where nothing listens.
    static QUrl unusedUrl(const QString& path);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QHash<QByteArray, FixtureResponse> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<RecordedRequest> m_requests;
};

} // namespace zephrin::testing
