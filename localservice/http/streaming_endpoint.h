#pragma once

#include "http/http_types.h"

#include <QHttpServerResponder>
#include <QWebSocket>
#include <memory>

// An endpoint whose requests answer later (long polling) or become WebSockets. The HTTP server
// hands it such requests instead of routing them.
class StreamingEndpoint {
public:
    virtual ~StreamingEndpoint() = default;

    virtual QString path() const = 0;
    // False refuses the upgrade with 403 before any WebSocket exists.
    virtual bool allowUpgrade(const HttpRequest& request) = 0;
    // Answers through the responder, now or later.
    virtual void handleHeld(const HttpRequest& request, QHttpServerResponder&& responder) = 0;
    virtual void acceptWebSocket(std::unique_ptr<QWebSocket> socket) = 0;
};
