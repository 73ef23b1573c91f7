#pragma once

#include "http/streaming_endpoint.h"

class Authenticator;
class ChatHub;
class Router;
struct AuthContext;
template <typename T> class Outcome;

// Faults the test controls can inject into the hub's transports.
struct HubTransportFaults {
    bool refuseWebSockets = false;
    int refuseNextUpgrades = 0;
};

// The hub's HTTP face at /hubs/chat: negotiation, the WebSocket upgrade and long polling.
// Every transport request carries the access token of the user who negotiated.
class HubEndpoint final : public StreamingEndpoint {
public:
    static constexpr auto kPath = "/hubs/chat";

    HubEndpoint(ChatHub& hub, const Authenticator& authenticator);

    void registerRoutes(Router& router);
    HubTransportFaults& faults() { return m_faults; }

    QString path() const override { return QString::fromLatin1(kPath); }
    bool allowUpgrade(const HttpRequest& request) override;
    void handleHeld(const HttpRequest& request, QHttpServerResponder&& responder) override;
    void acceptWebSocket(std::unique_ptr<QWebSocket> socket) override;

private:
    HttpResponse negotiate(const HttpRequest& request, const AuthContext& caller);

    ChatHub& m_hub;
    const Authenticator& m_authenticator;
    HubTransportFaults m_faults;
};
