/*
 * Serves a user's notifications over HTTP: listing them, counting them, marking them read and
 * changing the preferences that decide which ones arrive. The write handlers share one shape:
 * parse the JSON object, read one typed value from it, store that value, and answer with the error
 * of the first stage that fails, so a rejected body changes nothing. Personal routes receive an
 * AuthContext from the authenticator, channel routes a ChannelAccess from inChannel, and
 * setMentions looks up its server access itself. Marking read and switching mentions also announce
 * an event, which must come after the write.
 */
#include "notifications/notification_routes.h"

#include "auth/authenticator.h"
#include "community/server_access.h"
#include "core/clock.h"
#include "core/timestamps.h"
#include "events/announcer.h"
#include "http/json_body.h"
#include "http/router.h"
#include "messaging/channel_access.h"
#include "notifications/notification_repository.h"
#include "notifications/notification_requests.h"
#include "notifications/notification_service.h"
#include "notifications/notification_settings_repository.h"

#include <QJsonArray>

NotificationRoutes::NotificationRoutes(const Authenticator& authenticator, CommunityRepository& community,
                                       NotificationRepository& notifications,
                                       NotificationSettingsRepository& settings, NotificationService& service,
                                       Announcer& announcer, const Clock& clock)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_notifications(notifications)
    , m_settings(settings)
    , m_service(service)
    , m_announcer(announcer)
    , m_clock(clock) {}

void NotificationRoutes::registerRoutes(Router& router) {
    using namespace std::placeholders;
    router.add("GET", "/api/notifications",
               m_authenticator.protect([this](const HttpRequest&, const AuthContext& c) { return list(c); }));
    router.add(
        "GET", "/api/notifications/unread-count",
        m_authenticator.protect([this](const HttpRequest&, const AuthContext& c) {
            return HttpResponse::json(QJsonObject{{"unreadCount", m_notifications.unreadCount(c.user.id)}});
        }));
    // Answers the same array that NotificationCountsUpdated carries under channelTagCounts,
    // because both are built by channelTagCountsJson. A client can load it here once and then
    // replace it from the events.
    router.add("GET", "/api/notifications/channel-tag-counts",
               m_authenticator.protect([this](const HttpRequest&, const AuthContext& c) {
                   return HttpResponse::json(m_service.channelTagCountsJson(c.user.id));
               }));
    router.add("POST", "/api/notifications/read",
               m_authenticator.protect(std::bind(&NotificationRoutes::markRead, this, _1, _2)));
    // setLevel and mute do not read channelId from the path. They use the user and channel in the
    // ChannelAccess passed to them, so these two routes depend on inChannel and would not work
    // behind plain protect().
    router.add(
        "PUT", "/api/channels/{channelId}/notification-preference",
        inChannel(m_authenticator, m_community, std::bind(&NotificationRoutes::setLevel, this, _1, _2)));
    router.add("PUT", "/api/channels/{channelId}/mute",
               inChannel(m_authenticator, m_community, std::bind(&NotificationRoutes::mute, this, _1, _2)));
    router.add("PUT", "/api/servers/{serverId}/membership/mentions",
               m_authenticator.protect(std::bind(&NotificationRoutes::setMentions, this, _1, _2)));
}

HttpResponse NotificationRoutes::list(const AuthContext& caller) {
    QJsonArray list;
    // The order is the one latest() returns. A user without notifications gets an empty array, not
    // an error.
    for (const StoredNotification& notification : m_notifications.latest(caller.user.id, kListLimit))
        list.append(notificationJson(notification));
    return HttpResponse::json(list);
}

// Marking what is already read, or ids that are not the caller's, is no fault: the client
// marks optimistically and ignores the answer.
HttpResponse NotificationRoutes::markRead(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<ReadSelection> selection = notificationRequests::readSelection(body.value());
    if (!selection)
        return HttpResponse::error(selection.error());
    // The user id comes from the authenticated context and not from the body, so a selection is
    // applied for the caller alone.
    if (!m_notifications.markRead(caller.user.id, selection.value(), m_clock.nowMs()))
        return HttpResponse::error(errors::internal());
    // Must follow the write, because announceCounts reads the counts again from the repository.
    // With 5 unread and 2 of them marked, the event carries 3; sent earlier it would still say 5.
    // It also goes out when the selection changed nothing.
    m_service.announceCounts(caller.user.id);
    return HttpResponse::noContent();
}

HttpResponse NotificationRoutes::setLevel(const HttpRequest& request, const ChannelAccess& access) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<notificationRules::Level> level = notificationRequests::level(body.value());
    if (!level)
        return HttpResponse::error(level.error());
    if (!m_settings.setLevel(access.userId(), access.channel.id, level.value()))
        return HttpResponse::error(errors::internal());
    // Echoes the parsed level through levelName, the same function the settings repository uses
    // for the stored text.
    return HttpResponse::json(QJsonObject{{"channelId", access.channel.id},
                                          {"level", notificationRules::levelName(level.value())}});
}

HttpResponse NotificationRoutes::mute(const HttpRequest& request, const ChannelAccess& access) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    // Two layers: the Outcome tells whether the body was acceptable, the optional inside it
    // whether there is an end time. An empty optional is a valid request that clears the mute, so
    // it must not be treated as an error.
    const Outcome<std::optional<qint64>> until = notificationRequests::mutedUntil(body.value());
    if (!until)
        return HttpResponse::error(until.error());
    if (!m_settings.setMutedUntil(access.userId(), access.channel.id, until.value()))
        return HttpResponse::error(errors::internal());
    // The stored value is in milliseconds but the answer is an ISO timestamp. A cleared mute is
    // sent as JSON null, which is what a default QJsonValue holds, so the field is present either
    // way.
    return HttpResponse::json(
        QJsonObject{{"channelId", access.channel.id},
                    {"mutedUntil", until.value() ? QJsonValue(isoTimestamp(*until.value())) : QJsonValue()}});
}

// Access is settled before the body is parsed, so a caller without access to the server gets that
// error whatever the body holds.
HttpResponse NotificationRoutes::setMentions(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<bool> enabled = notificationRequests::mentionsEnabled(body.value());
    if (!enabled)
        return HttpResponse::error(enabled.error());
    if (!m_community.setMentionsEnabled(access->server.id, caller.user.id, enabled.value()))
        return HttpResponse::error(errors::internal());
    // Others leave members who turned mentions off out of their suggestions.
    m_announcer.announce("ServerMembersChanged", {hubGroups::server(access->server.id)},
                         {{"serverId", access->server.id}});
    // Only this answer carries the new value. The event above names just the server, so its
    // receivers learn that something changed but not what.
    return HttpResponse::json(QJsonObject{{"userId", caller.user.id}, {"mentionsEnabled", enabled.value()}});
}
