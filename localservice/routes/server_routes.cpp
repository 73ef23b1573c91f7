/*
 * Serves a signed-in user's servers and their channels, members, roles and commands, and lets them
 * rename, delete or leave a server. Every route passes the authenticator first; those for a single
 * server then load a ServerAccess for the caller, which decides what may be seen or done. Read
 * routes share that step through a local wrapper, while the three changing handlers do it
 * themselves. Changes go to the community repository first and are announced to hub groups only
 * once they have succeeded, so clients never hear of a change that failed.
 */
#include "routes/server_routes.h"

#include "auth/authenticator.h"
#include "community/server_access.h"
#include "core/logging.h"
#include "events/announcer.h"
#include "http/json_body.h"
#include "http/router.h"
#include "voice/voice_rooms.h"

namespace {
// Compared with QString::size, which counts UTF-16 units, so a character outside the basic plane,
// such as most emoji, uses two of the 100.
constexpr int kServerNameMaxLength = 100;
// The largest page a client may ask for; a higher limit is refused, not cut down. The error text
// takes its number from here as well.
constexpr int kDirectoryMaxLimit = 200;

// GET handlers that only need the caller's access to the server.
using ServerReader = std::function<HttpResponse(const HttpRequest&, const ServerAccess&)>;

// Builds one personal hub group per current member. It reads the membership at the time of the
// call, so it has to run before the server is deleted.
QStringList memberGroups(const CommunityRepository& community, const QString& serverId) {
    QStringList groups;
    for (const QString& userId : community.memberIds(serverId))
        groups.append(hubGroups::user(userId));
    return groups;
}
} // namespace

ServerRoutes::ServerRoutes(const Authenticator& authenticator, CommunityRepository& community,
                           Announcer& announcer, VoiceRooms& voiceRooms)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_announcer(announcer)
    , m_voiceRooms(voiceRooms) {}

void ServerRoutes::registerRoutes(Router& router) {
    // Wraps a read handler in two gates: protect supplies the signed-in caller, then serverAccess
    // checks that caller against the serverId in the path. read runs only when both have passed.
    // It is captured by value because the stored handler outlives this function.
    const auto reader = [this](ServerReader read) {
        return m_authenticator.protect([this, read](const HttpRequest& request, const AuthContext& caller) {
            const Outcome<ServerAccess> access =
                serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
            if (!access)
                return HttpResponse::error(access.error());
            return read(request, access.value());
        });
    };

    // No serverId in this path, so the route uses protect directly and list looks up access for
    // each server.
    router.add("GET", "/api/servers",
               m_authenticator.protect([this](const HttpRequest&, const AuthContext& c) { return list(c); }));
    router.add("GET", "/api/servers/{serverId}", reader([this](const HttpRequest&, const ServerAccess& a) {
                   return HttpResponse::json(a.serverJson(m_community));
               }));
    router.add("GET", "/api/servers/{serverId}/channels/categories",
               reader([this](const HttpRequest&, const ServerAccess& a) {
                   // A category whose every channel is hidden from the caller is hidden too;
                   // an empty one stays, so channels can be added to it.
                   QSet<QString> withChannels;
                   QSet<QString> withVisibleChannels;
                   // One pass fills both sets: the categories that have any channel, and those
                   // with at least one the caller may view.
                   for (const ChannelRow& channel : m_community.channels(a.server.id)) {
                       withChannels.insert(channel.categoryId);
                       if (a.mayView(m_community, channel))
                           withVisibleChannels.insert(channel.categoryId);
                   }
                   QJsonArray categories;
                   for (const QJsonValue& category : m_community.categoriesJson(a.server.id)) {
                       const QString id = category[QStringLiteral("id")].toString();
                       // Say A has one hidden channel, B has none, and C has one hidden and one
                       // visible. A is in the first set only and is dropped; B is in neither and
                       // stays; C is in both and stays.
                       if (!withChannels.contains(id) || withVisibleChannels.contains(id))
                           categories.append(category);
                   }
                   return HttpResponse::json(categories);
               }));
    router.add("GET", "/api/servers/{serverId}/channels",
               reader([this](const HttpRequest&, const ServerAccess& a) {
                   // Channels the caller may not view are not listed at all.
                   QJsonArray channels;
                   for (const ChannelRow& channel : m_community.channels(a.server.id)) {
                       // The permissions are worked out once per channel and used twice, for the
                       // visibility test and for the channel's JSON, so the two cannot disagree.
                       const QSet<QString> granted = a.channelPermissions(m_community, channel);
                       if (ServerAccess::grantsView(granted))
                           channels.append(ServerAccess::channelJson(channel, granted));
                   }
                   return HttpResponse::json(channels);
               }));
    router.add("GET", "/api/servers/{serverId}/members",
               reader([this](const HttpRequest&, const ServerAccess& a) {
                   return HttpResponse::json(m_community.membersJson(a.server.id));
               }));
    router.add(
        "GET", "/api/servers/{serverId}/members/directory",
        reader([this](const HttpRequest& request, const ServerAccess& a) {
            // Starts as true because an absent limit skips toInt and takes the default of 120. For
            // "abc" toInt sets it to false; 0 and 201 parse but fail the range test.
            bool ok = true;
            const QString limitText = request.query.queryItemValue("limit");
            const int limit = limitText.isEmpty() ? 120 : limitText.toInt(&ok);
            if (!ok || limit < 1 || limit > kDirectoryMaxLimit)
                return HttpResponse::error(errors::invalidRequest(
                    QStringLiteral("The limit must be between 1 and %1.").arg(kDirectoryMaxLimit), "limit"));
            const auto page = m_community.directoryPage(
                a.server.id, request.query.queryItemValue("cursor", QUrl::FullyDecoded), limit);
            // Any failure of directoryPage is answered as a bad cursor with status 400.
            if (!page)
                return HttpResponse::error(ApiError{400,
                                                    "moderation.member_list_cursor_invalid",
                                                    "The member list pagination cursor is invalid.",
                                                    {}});
            // An empty nextCursor is sent as JSON null, which tells the client that there is no
            // further page.
            return HttpResponse::json(QJsonObject{
                {"members", page->members},
                {"nextCursor", page->nextCursor.isEmpty() ? QJsonValue() : QJsonValue(page->nextCursor)}});
        }));
    router.add("GET", "/api/servers/{serverId}/roles",
               reader([this](const HttpRequest&, const ServerAccess& a) {
                   return HttpResponse::json(m_community.rolesJson(a.server.id));
               }));
    router.add("GET", "/api/servers/{serverId}/commands",
               reader([this](const HttpRequest&, const ServerAccess& a) {
                   QJsonArray commands;
                   for (const CommandRow& command : m_community.commands(a.server.id))
                       commands.append(command.toJson());
                   return HttpResponse::json(commands);
               }));
    // Read states are messaging's (MessageRoutes), voice state is voice's (VoiceRoutes).

    using namespace std::placeholders;
    // These three are bound without the reader wrapper because they need the AuthContext, which a
    // ServerReader does not receive. Each must therefore make its own serverAccess check before
    // doing anything else.
    router.add("PATCH", "/api/servers/{serverId}",
               m_authenticator.protect(std::bind(&ServerRoutes::rename, this, _1, _2)));
    router.add("DELETE", "/api/servers/{serverId}",
               m_authenticator.protect(std::bind(&ServerRoutes::remove, this, _1, _2)));
    router.add("DELETE", "/api/servers/{serverId}/membership",
               m_authenticator.protect(std::bind(&ServerRoutes::leave, this, _1, _2)));
}

HttpResponse ServerRoutes::list(const AuthContext& caller) {
    QJsonArray servers;
    // A server whose access cannot be loaded is left out, so one failure does not spoil the whole
    // list.
    for (const ServerRow& row : m_community.serversOf(caller.user.id)) {
        const Outcome<ServerAccess> access = serverAccess(m_community, row.id, caller.user.id);
        if (access)
            servers.append(access->serverJson(m_community));
    }
    return HttpResponse::json(servers);
}

HttpResponse ServerRoutes::rename(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    // Checked before the body is parsed: a caller without the permission gets that error even when
    // the JSON is malformed.
    if (!access->has("ManageServerSettings"))
        return HttpResponse::error(errors::missingPermission("ManageServerSettings"));
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto name = optionalString(body.value(), "name");
    if (!name)
        return HttpResponse::error(name.error());
    // Trimming comes before both checks, so a name of blanks counts as missing and outer spaces do
    // not use up the limit. An absent name becomes an empty string and gets the same error.
    const QString trimmed = name.value().value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return HttpResponse::error(
            ApiError{400, "moderation.server_name_required", "The server name is required.", {}});
    // Exactly 100 is still allowed; 101 is refused.
    if (trimmed.size() > kServerNameMaxLength)
        return HttpResponse::error(errors::invalidRequest(
            QStringLiteral("The server name can have at most %1 characters.").arg(kServerNameMaxLength),
            "name"));
    if (!m_community.renameServer(access->server.id, trimmed))
        return HttpResponse::error(errors::internal());

    const Outcome<ServerAccess> updated = serverAccess(m_community, access->server.id, caller.user.id);
    // The event carries only the server's id, not the new name.
    m_announcer.announce("ServerUpdated", {hubGroups::server(access->server.id)},
                         {{"serverId", access->server.id}});
    return HttpResponse::json(updated->serverJson(m_community));
}

HttpResponse ServerRoutes::remove(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    // Ownership itself is tested here, not a permission that a role could grant.
    if (!access->subject.isOwner)
        return HttpResponse::error(errors::missingPermission("Owner"));
    // Every member hears it, whether or not they have the server open.
    const QStringList groups =
        QStringList{hubGroups::server(access->server.id)} + memberGroups(m_community, access->server.id);
    // The group list above must be complete before this call, since memberGroups reads the
    // membership of the server being deleted. On failure nothing is announced.
    if (!m_community.deleteServer(access->server.id))
        return HttpResponse::error(errors::internal());
    qCInfo(lcService).noquote() << "server" << access->server.id << "deleted by its owner";
    m_announcer.announce("ServerRemoved", groups, {{"serverId", access->server.id}});
    return HttpResponse::noContent();
}

// Takes the caller out of voice and then out of the membership. The two calls are joined by ||, so
// when leaving voice fails the membership is not touched. Both announcements wait until both steps
// have succeeded.
HttpResponse ServerRoutes::leave(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    // Refused before anything changes, so an owner's attempt does not even end their voice
    // connection.
    if (access->subject.isOwner)
        return HttpResponse::error(
            ApiError{400, "moderation.owner_cannot_leave", "The owner cannot leave the server.", {}});
    // Out of the server's voice channel first, announced to those who see the channel.
    if (!m_voiceRooms.leaveServer(access->server.id, caller.user.id) ||
        !m_community.removeMember(access->server.id, caller.user.id))
        return HttpResponse::error(errors::internal());
    // The leaver gets the same event as for a deleted server, sent to their personal group so that
    // it reaches only them.
    m_announcer.announce("ServerRemoved", {hubGroups::user(caller.user.id)},
                         {{"serverId", access->server.id}});
    // The remaining members hear of it through the server's group, with the id alone and not who
    // left.
    m_announcer.announce("ServerMembersChanged", {hubGroups::server(access->server.id)},
                         {{"serverId", access->server.id}});
    return HttpResponse::noContent();
}
