/*
 * Works out what a caller may do in one channel. viewableChannel goes from channel row to server
 * access to permission set and stops at the first step that fails; channelAccess narrows its
 * result to text channels, and inChannel runs that before each request's handler. sendRefusal
 * starts from an access already resolved, so it looks only at sending and leaves the question of
 * viewing to whoever built that access.
 */
#include "messaging/channel_access.h"

#include "auth/authenticator.h"
#include "messaging/message_service.h"

bool ChannelAccess::has(const QString& permission) const {
    // Administrator passes for any permission name asked about, even one missing from the set.
    return granted.contains(QStringLiteral("Administrator")) || granted.contains(permission);
}

std::optional<ChannelAccess> viewableChannel(const CommunityRepository& community, const QString& channelId,
                                             const QString& userId) {
    const std::optional<ChannelRow> channel = community.channel(channelId);
    if (!channel)
        return std::nullopt;
    Outcome<ServerAccess> server = serverAccess(community, channel->serverId, userId);
    if (!server)
        return std::nullopt;
    ChannelAccess access{std::move(server).value(), *channel, {}};
    // Asks access.server, since the local `server` was moved from one line earlier.
    access.granted = access.server.channelPermissions(community, *channel);
    if (!ServerAccess::grantsView(access.granted))
        return std::nullopt;
    return access;
}

Outcome<ChannelAccess> channelAccess(const CommunityRepository& community, const QString& channelId,
                                     const QString& userId) {
    std::optional<ChannelAccess> access = viewableChannel(community, channelId, userId);
    if (!access || access->channel.type != QLatin1String("text"))
        return errors::channelNotFound();
    return std::move(*access);
}

std::optional<ApiError> sendRefusal(const CommunityRepository& community, const ChannelAccess& access,
                                    qint64 nowMs) {
    if (!access.has("SendMessages"))
        return errors::messageOperationForbidden("SendMessages");
    // The permission is tested first, so a caller who lacks it and is also silenced gets the
    // forbidden error, not this one.
    if (community.isSilenced(access.channel.serverId, access.userId(), nowMs))
        return errors::sendBlocked();
    return std::nullopt;
}

Router::Handler inChannel(const Authenticator& authenticator, const CommunityRepository& community,
                          ChannelHandler handle) {
    // The repository is captured by reference and must outlive the returned handler; `handle` is
    // moved into the lambda.
    return authenticator.protect(
        [&community, handle = std::move(handle)](const HttpRequest& request, const AuthContext& caller) {
            const Outcome<ChannelAccess> access =
                channelAccess(community, request.pathParam("channelId"), caller.user.id);
            if (!access)
                return HttpResponse::error(access.error());
            return handle(request, access.value());
        });
}
