/*
 * Carries a request from Qt's HTTP server to a written response. handleRequest converts it, lets
 * the streaming endpoint take requests for its own path, and otherwise gets the answer from
 * respond, which asks the interceptors, then the router, and turns exceptions into a 500. The
 * answer is written at once, unless a holder is set and keeps the delivery for later. Responses
 * written here end in the responder overload of write, which uses Qt's ready-made writers or, for
 * extra headers and files, goes header by header.
 */
#include "http/http_server.h"

#include "core/logging.h"
#include "http/file_body_stream.h"
#include "http/router.h"
#include "http/streaming_endpoint.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <exception>
#include <memory>

HttpServer::HttpServer(const Router& router, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_router(router) {}

// Interceptors run in the order they were added, and the first one that answers ends the search.
void HttpServer::addInterceptor(Interceptor interceptor) {
    m_interceptors.push_back(std::move(interceptor));
}

void HttpServer::setStreamingEndpoint(StreamingEndpoint* endpoint) {
    m_streaming = endpoint;
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections()) {
            // The socket leaves the queue even when no endpoint is set; the unique_ptr then
            // destroys it instead of leaving it pending.
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            if (m_streaming && socket)
                m_streaming->acceptWebSocket(std::move(socket));
        }
    });
}

void HttpServer::setHolder(Holder holder) {
    m_holder = std::move(holder);
}

std::optional<HttpResponse> HttpServer::intercept(const HttpRequest& request) const {
    for (const Interceptor& interceptor : m_interceptors) {
        if (std::optional<HttpResponse> answer = interceptor(request))
            return answer;
    }
    return std::nullopt;
}

HttpResponse HttpServer::respond(const HttpRequest& request) const {
    // The try covers interceptors as well as route handlers. The exception text goes to the log
    // only; the client gets the generic internal error.
    try {
        if (std::optional<HttpResponse> answer = intercept(request))
            return *answer;
        return m_router.dispatch(request);
    } catch (const std::exception& e) {
        qCCritical(lcHttp) << "handler threw for" << request.method << request.path << e.what();
        return HttpResponse::error(errors::internal());
    }
}

HttpRequest HttpServer::convert(const QHttpServerRequest& request) {
    HttpRequest converted;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        converted.method = "GET";
        break;
    case QHttpServerRequest::Method::Put:
        converted.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        converted.method = "DELETE";
        break;
    case QHttpServerRequest::Method::Post:
        converted.method = "POST";
        break;
    case QHttpServerRequest::Method::Head:
        converted.method = "HEAD";
        break;
    case QHttpServerRequest::Method::Options:
        converted.method = "OPTIONS";
        break;
    case QHttpServerRequest::Method::Patch:
        converted.method = "PATCH";
        break;
    case QHttpServerRequest::Method::Connect:
        converted.method = "CONNECT";
        break;
    case QHttpServerRequest::Method::Trace:
        converted.method = "TRACE";
        break;
    // A method without a name here still reaches the router, where it fits no ordinary route, so a
    // known path answers 405 and an unknown one 404.
    default:
        converted.method = "UNKNOWN";
        break;
    }
    const QUrl url = request.url();
    // Escapes are resolved before routing, so "/files/a%20b" is matched, and handed to handlers,
    // as "/files/a b".
    converted.path = url.path(QUrl::FullyDecoded);
    converted.query = request.query();
    converted.headers = request.headers();
    converted.body = request.body();
    converted.remoteAddress = request.remoteAddress();
    return converted;
}

bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QElapsedTimer timer;
    timer.start();
    const HttpRequest converted = convert(request);
    // The comparison is exact: the endpoint's path with a trailing slash is not taken here and
    // goes to the router.
    if (m_streaming && converted.path == m_streaming->path() && handleStreaming(request, converted, socket))
        return true;
    const HttpResponse response = respond(converted);
    if (m_holder) {
        // The response is worked out now; only its delivery waits.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        // std::function needs a copyable callable and the responder can only be moved, hence the
        // shared_ptr. The first call moves the responder's content out, so a delivery may be run
        // only once. The QPointer turns null if the socket is destroyed while the response is
        // held, and the state check covers a socket that still exists but has disconnected.
        const Delivery delivery = [responder, socket = QPointer<QTcpSocket>(socket), response] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                write(std::move(*responder), socket, response);
        };
        // A holder that returns true must have copied the delivery, because this local one ends
        // with the block. One that returns false must not have run it, because it is run just
        // below.
        if (m_holder(converted, delivery)) {
            qCDebug(lcHttp).noquote() << converted.method << converted.path << "held";
            return true;
        }
        delivery();
    } else {
        write(request, socket, response);
    }
    qCDebug(lcHttp).noquote() << converted.method << converted.path << "->" << response.status << "in"
                              << timer.elapsed() << "ms";
    return true;
}

bool HttpServer::handleStreaming(const QHttpServerRequest& request, const HttpRequest& converted,
                                 QTcpSocket* socket) {
    // Upgrades are settled before the interceptors are asked; only plain HTTP requests to the
    // endpoint reach them further down. Answers given in this method do not pass through the
    // holder either.
    if (converted.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        if (m_streaming->allowUpgrade(converted))
            return true; // nothing written: QAbstractHttpServer upgrades the socket next
        write(request, socket,
              HttpResponse::error({403, "hub.transport_refused", "WebSockets are refused.", {}}));
        // disconnectFromHost waits until the queued bytes are sent, so the client still receives
        // the 403 before the connection closes.
        socket->disconnectFromHost();
        return true;
    }
    if (std::optional<HttpResponse> answer = intercept(converted)) {
        write(request, socket, *answer);
        return true;
    }
    // The responder now belongs to the endpoint, which may keep it and answer long after this call
    // has returned.
    m_streaming->handleHeld(converted, makeResponder(request, socket));
    return true;
}

// Qt calls this when handleRequest returns false; the body is the same one the router gives for an
// unknown path.
void HttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    write(request, socket, HttpResponse::error(errors::routeNotFound()));
}

void HttpServer::write(const QHttpServerRequest& request, QTcpSocket* socket, const HttpResponse& response) {
    write(makeResponder(request, socket), socket, response);
}

void HttpServer::write(QHttpServerResponder&& responder, QTcpSocket* socket, const HttpResponse& response) {
    // Checked before the status and location, so a response with extra headers or a file takes the
    // header-by-header way whatever else it carries.
    if (!response.headers.isEmpty() || !response.bodyFilePath.isEmpty()) {
        writeWithHeaders(std::move(responder), socket, response);
        return;
    }
    const auto status = static_cast<QHttpServerResponder::StatusCode>(response.status);
    // A 204 has no body, so it is written without a content type.
    if (response.status == 204) {
        responder.write(status);
        return;
    }
    if (!response.location.isEmpty()) {
        responder.write(response.body, {{"Content-Type", "text/plain"}, {"Location", response.location}},
                        status);
        return;
    }
    responder.write(response.body,
                    response.contentType.isEmpty() ? QByteArray("application/json") : response.contentType,
                    status);
}

// The responder's own writers take only a fixed list of headers, so these are written one by one.
void HttpServer::writeWithHeaders(QHttpServerResponder&& responder, QTcpSocket* socket,
                                  const HttpResponse& response) {
    // The file is opened before the status line goes out, while a failure can still become a 500.
    // That error response has neither headers nor a file, so the nested write cannot come back
    // here.
    std::unique_ptr<QFile> file;
    if (!response.bodyFilePath.isEmpty()) {
        file = std::make_unique<QFile>(response.bodyFilePath);
        if (!file->open(QIODevice::ReadOnly)) {
            qCWarning(lcHttp).noquote() << "cannot open" << response.bodyFilePath << file->errorString();
            write(std::move(responder), socket, HttpResponse::error(errors::internal()));
            return;
        }
    }
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Type", response.contentType.isEmpty() ? QByteArray("application/json")
                                                                         : response.contentType);
    for (const auto& [name, value] : response.headers)
        responder.writeHeader(name, value);
    // The length is announced before any file content is read: a 3 MiB file gives 3145728, which
    // FileBodyStream then has to deliver. It aborts the connection if a read fails part way.
    responder.writeHeader("Content-Length", QByteArray::number(file ? file->size() : response.body.size()));
    // Ends the header block; a file follows straight on the socket.
    responder.writeBody(file ? QByteArray() : response.body);
    if (file)
        FileBodyStream::start(std::move(file), socket);
}
