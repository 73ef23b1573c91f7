/*
 * Takes a client from an authenticated negotiation to a live transport. Negotiating makes a peer
 * in the hub and hands out its connection token; a later WebSocket or long-polling request
 * presents that token as the id query parameter, is authenticated again and must come from the
 * same user. From then on the peer does the work: it takes over the socket, or keeps poll replies
 * open and consumes posted frames.
 */
#include "hub/hub_endpoint.h"

#include "auth/authenticator.h"
#include "core/logging.h"
#include "http/router.h"
#include "hub/chat_hub.h"

#include <QJsonArray>
#include <QNetworkRequest>

namespace {
QJsonObject transport(const char* name) {
    return {{"transport", name}, {"transferFormats", QJsonArray{"Text", "Binary"}}};
}

// The request a WebSocket arrived with, in the form the authenticator reads. Browsers cannot
// set headers on a WebSocket, so the token may come as the access_token query parameter.
HttpRequest upgradeRequest(const QWebSocket& socket) {
    const QNetworkRequest original = socket.request();
    HttpRequest request;
    request.method = "GET";
    request.path = original.url().path();
    request.query = QUrlQuery(original.url());
    for (const QByteArray& name : original.rawHeaderList())
        request.headers.append({name, original.rawHeader(name)});
    // A header that is already present wins; the query token is only a fallback, rewritten as a
    // Bearer header so that the authenticator needs no second way in.
    const QString queryToken = request.query.queryItemValue("access_token", QUrl::FullyDecoded);
    if (request.header("Authorization").isEmpty() && !queryToken.isEmpty())
        request.headers.append({"Authorization", "Bearer " + queryToken.toUtf8()});
    return request;
}
} // namespace

HubEndpoint::HubEndpoint(ChatHub& hub, const Authenticator& authenticator)
    : m_hub(hub)
    , m_authenticator(authenticator) {}

void HubEndpoint::registerRoutes(Router& router) {
    router.add("POST", QString::fromLatin1(kPath) + "/negotiate",
               m_authenticator.protect(
                   [this](const HttpRequest& r, const AuthContext& c) { return negotiate(r, c); }));
}

HttpResponse HubEndpoint::negotiate(const HttpRequest&, const AuthContext& caller) {
    // The peer has no transport yet and its client time-out is already running, so a client that
    // never follows up loses it.
    HubPeer* peer = m_hub.createPeer({caller.user.id, caller.user.username, caller.user.displayName});
    return HttpResponse::json(QJsonObject{
        {"negotiateVersion", 1},
        {"connectionId", peer->connectionId()},
        {"connectionToken", peer->connectionToken()},
        {"availableTransports", QJsonArray{transport("WebSockets"), transport("LongPolling")}},
    });
}

bool HubEndpoint::allowUpgrade(const HttpRequest&) {
    // Tested before the counter, so attempts made while WebSockets are refused altogether do not
    // use it up. With refuseNextUpgrades at 2, the next two upgrades fail and the third goes
    // through.
    if (m_faults.refuseWebSockets)
        return false;
    if (m_faults.refuseNextUpgrades > 0) {
        --m_faults.refuseNextUpgrades;
        return false;
    }
    return true;
}

void HubEndpoint::acceptWebSocket(std::unique_ptr<QWebSocket> socket) {
    const HttpRequest request = upgradeRequest(*socket);
    if (request.path != path()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    HubPeer* peer = m_hub.peerByToken(request.query.queryItemValue("id", QUrl::FullyDecoded));
    const Outcome<AuthContext> caller = m_authenticator.authenticate(request);
    // Requiring Transport::None means a connection takes one WebSocket at most, and none once long
    // polling has begun. The caller is compared with the negotiating user, so holding the
    // connection token alone is not enough.
    if (!peer || peer->transport() != HubPeer::Transport::None || !caller ||
        caller->user.id != peer->identity().userId) {
        qCInfo(lcHub) << "refused a WebSocket:"
                      << (peer ? "token not valid for the connection" : "unknown connection");
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
        return;
    }
    peer->attachWebSocket(std::move(socket));
}

void HubEndpoint::handleHeld(const HttpRequest& request, QHttpServerResponder&& responder) {
    // Wrapped first so that each branch below can answer through the same object.
    HeldReply reply(std::move(responder));
    HubPeer* peer = m_hub.peerByToken(request.query.queryItemValue("id", QUrl::FullyDecoded));
    if (!peer) {
        reply.answer(404, "No connection with that id.");
        return;
    }
    const Outcome<AuthContext> caller = m_authenticator.authenticate(request);
    if (!caller || caller->user.id != peer->identity().userId) {
        reply.answer(401, "Unauthorized");
        return;
    }
    if (peer->transport() == HubPeer::Transport::WebSockets) {
        reply.answer(400, "The connection uses WebSockets.");
        return;
    }

    if (request.method == "GET") {
        // The peer now owns the reply and decides when to answer; it must not be used here
        // afterwards.
        peer->poll(std::move(reply));
    } else if (request.method == "POST") {
        // The 200 only acknowledges the frames. Anything the hub sends in response travels through
        // a poll, not in this body.
        peer->receive(request.body);
        reply.answer(200);
    } else if (request.method == "DELETE") {
        peer->close();
        reply.answer(202);
    } else {
        reply.answer(405);
    }
}
