#pragma once

#include "http/http_types.h"

#include <QAbstractHttpServer>
#include <functional>
#include <optional>
#include <vector>

class Router;
class StreamingEndpoint;

// Turns QtHttpServer requests into HttpRequest, runs the interceptors, then the router.
// Interceptors see every request first and may answer it themselves (test controls use this).
class HttpServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Interceptor = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    // Writes a response that was worked out earlier; nothing when the client has gone.
    using Delivery = std::function<void()>;
    // Sees every routed response before it is written; returning true keeps the delivery for
    // later (the test controls hold responses this way).
    using Holder = std::function<bool(const HttpRequest&, const Delivery&)>;

    explicit HttpServer(const Router& router, QObject* parent = nullptr);

    void addInterceptor(Interceptor interceptor);
    // Requests to the endpoint's path bypass the router (after the interceptors).
    void setStreamingEndpoint(StreamingEndpoint* endpoint);
    void setHolder(Holder holder);

    // Runs a request through interceptors and router; also what in-process tests call.
    HttpResponse respond(const HttpRequest& request) const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    static HttpRequest convert(const QHttpServerRequest& request);
    void write(const QHttpServerRequest& request, QTcpSocket* socket, const HttpResponse& response);
    static void write(QHttpServerResponder&& responder, QTcpSocket* socket, const HttpResponse& response);
    static void writeWithHeaders(QHttpServerResponder&& responder, QTcpSocket* socket,
                                 const HttpResponse& response);

    const Router& m_router;
    bool handleStreaming(const QHttpServerRequest& request, const HttpRequest& converted, QTcpSocket* socket);
    std::optional<HttpResponse> intercept(const HttpRequest& request) const;

    std::vector<Interceptor> m_interceptors;
    StreamingEndpoint* m_streaming = nullptr;
    Holder m_holder;
};
