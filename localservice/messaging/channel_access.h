#pragma once

#include "community/server_access.h"
#include "http/router.h"

#include <functional>

class Authenticator;

// What the caller may do in one channel, worked out once per request.
struct ChannelAccess {
    ServerAccess server;
    ChannelRow channel;
    QSet<QString> granted;

    const QString& userId() const { return server.subject.userId; }
    bool has(const QString& permission) const;
};

// The caller's access to any channel it may view, text or voice; nullopt for no such channel,
// someone else's server or a hidden channel.
std::optional<ChannelAccess> viewableChannel(const CommunityRepository& community, const QString& channelId,
                                             const QString& userId);

// The caller's access to a text channel it may view. Anything else (no such channel, a voice
// channel, someone else's server, a hidden channel) answers messages.channel_not_found.
Outcome<ChannelAccess> channelAccess(const CommunityRepository& community, const QString& channelId,
                                     const QString& userId);

// Why the caller may not send in the channel (no SendMessages, or timed out); nullopt when they may.
std::optional<ApiError> sendRefusal(const CommunityRepository& community, const ChannelAccess& access,
                                    qint64 nowMs);

using ChannelHandler = std::function<HttpResponse(const HttpRequest&, const ChannelAccess&)>;

// A route under /api/channels/{channelId}/...: the caller signed in and able to view the channel,
// else the answer of whichever check failed.
Router::Handler inChannel(const Authenticator& authenticator, const CommunityRepository& community,
                          ChannelHandler handle);
