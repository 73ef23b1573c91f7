/*
 * Answers HTTP or HTTPS requests from a table of canned responses and keeps a copy of each
 * complete request. One of the listen methods must run before url, which reads the bound port.
 * From then on accept hands each socket to read, which gathers bytes per socket until header and
 * body are whole, records the request and lets answer write the response and close. Everything
 * runs on signals, so the server's thread needs a running event loop.
 */
#include "http_fixture_server.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

namespace zephrin::testing {

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpFixtureServer::HttpFixtureServer(QObject* parent)
    : QObject(parent) {}

HttpFixtureServer::~HttpFixtureServer() = default;

bool HttpFixtureServer::listen() {
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &HttpFixtureServer::accept);
    return m_server->listen(QHostAddress::LocalHost);
}

bool HttpFixtureServer::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    m_server = server;
    m_tls = true;
    // QSslServer queues a socket only after its TLS handshake, and this signal comes once the
    // socket is in the queue, so accept finds it there.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpFixtureServer::accept);
    return m_server->listen(QHostAddress::Any);
}

QUrl HttpFixtureServer::url(const QString& path, const QString& host) const {
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    url.setPort(m_server->serverPort());
    url.setPath(path);
    return url;
}

// A second answer for the same path replaces the first.
void HttpFixtureServer::route(const QByteArray& path, FixtureResponse response) {
    m_routes.insert(path, std::move(response));
}

QUrl HttpFixtureServer::unusedUrl(const QString& path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void HttpFixtureServer::accept() {
    // One signal can stand for several queued connections, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may raise no further signal.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void HttpFixtureServer::read(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Without the header this is 0, so the request is complete at the blank line.
    const qsizetype bodyLength = request.header("Content-Length").toLongLong();
    // The 4 is the length of the blank-line separator found above.
    if (buffer.size() - headerEnd - 4 < bodyLength)
        return;
    request.body = buffer.mid(headerEnd + 4, bodyLength);
    buffer.clear();
    m_requests.append(request);
    answer(socket, request);
}

void HttpFixtureServer::answer(QTcpSocket* socket, const RecordedRequest& request) {
    // The query takes no part in the lookup: "/upload?x=1" finds "/upload", while the recorded
    // path keeps it.
    const QByteArray path = request.path.split('?').constFirst();
    const FixtureResponse response = m_routes.value(path, FixtureResponse{404, {}, "not here"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fixture\r\n";
    head += "Connection: close\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    // With a 10-byte body and cutAfter 4, the client is promised 10 bytes and gets 4.
    socket->write(response.cutAfter < 0 ? response.body : response.body.left(response.cutAfter));
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace zephrin::testing
