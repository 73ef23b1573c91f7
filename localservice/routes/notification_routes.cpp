/*
 * Puts one POST route behind the authenticator, whose handler validates the JSON body and answers
 * with no content.
 */
#include "routes/notification_routes.h"

#include "auth/authenticator.h"
#include "http/json_body.h"
#include "http/router.h"

NotificationRoutes::NotificationRoutes(const Authenticator& authenticator)
    : m_authenticator(authenticator) {}

void NotificationRoutes::registerRoutes(Router& router) {
    router.add("POST", "/api/notifications/read",
               m_authenticator.protect(
                   [this](const HttpRequest& r, const AuthContext& c) { return markRead(r, c); }));
}

HttpResponse NotificationRoutes::markRead(const HttpRequest& request, const AuthContext&) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    // The field is optional: a body without channelId is accepted too. The error below is for a
    // value that optionalString rejects.
    const auto channelId = optionalString(body.value(), "channelId");
    if (!channelId)
        return HttpResponse::error(channelId.error());
    return HttpResponse::noContent();
}
