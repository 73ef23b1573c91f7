#pragma once

#include "community/community_repository.h"
#include "core/outcome.h"

// What the caller may do in one server, worked out once per request.
struct ServerAccess {
    ServerRow server;
    permissions::Subject subject;
    QList<permissions::RoleGrant> roles;
    QSet<QString> serverPermissions;

    bool has(const QString& permission) const;
    // The caller's permissions in one channel of this server.
    QSet<QString> channelPermissions(const CommunityRepository& repository, const ChannelRow& channel) const;
    bool mayView(const CommunityRepository& repository, const ChannelRow& channel) const;
    // Whether a channel permission set lets its holder see the channel.
    static bool grantsView(const QSet<QString>& granted);
    QJsonObject serverJson(const CommunityRepository& repository) const;
    // The channel record with the caller's permissions in it, as worked out by channelPermissions.
    static QJsonObject channelJson(const ChannelRow& channel, const QSet<QString>& granted);
};

namespace errors {
ApiError serverNotFound();
// The caller lacks `permission` (or the owner's right) for what it asked.
ApiError missingPermission(const QString& permission);
} // namespace errors

// The caller's access to a server it belongs to; someone else's server answers exactly like a
// missing one, so ids cannot be probed.
Outcome<ServerAccess> serverAccess(const CommunityRepository& repository, const QString& serverId,
                                   const QString& userId);
