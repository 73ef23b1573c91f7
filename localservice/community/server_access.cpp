/*
 * Loads a caller's standing in one server and answers permission questions from it. serverAccess()
 * does the lookups and fills the struct; the methods then work on those stored values and go back
 * to the repository for channel rules and the member count. The stored part is a snapshot, so a
 * role or ownership change made later shows up only in a newly built ServerAccess.
 */
#include "community/server_access.h"

#include "core/timestamps.h"

namespace errors {
ApiError serverNotFound() {
    return notFound("moderation.server_not_found", "The server could not be found.");
}

ApiError missingPermission(const QString& permission) {
    return ApiError{403, "permissions.missing", "You do not have permission for this action.",
                    QJsonObject{{"permission", permission}}};
}
} // namespace errors

// Looks at the server-wide set alone; category and channel rules play no part. The owner and
// holders of Administrator get true even for a name outside the catalogue, which the set itself
// would not contain.
bool ServerAccess::has(const QString& permission) const {
    return subject.isOwner || serverPermissions.contains(QStringLiteral("Administrator")) ||
           serverPermissions.contains(permission);
}

QSet<QString> ServerAccess::channelPermissions(const CommunityRepository& repository,
                                               const ChannelRow& channel) const {
    // A channel outside any category has an empty categoryId. The empty rule list then leaves the
    // server-wide set unchanged at the category step, and no lookup is made for it.
    const QList<permissions::Rule> categoryRules =
        channel.categoryId.isEmpty() ? QList<permissions::Rule>{}
                                     : repository.rules(QStringLiteral("category"), channel.categoryId);
    return permissions::channelPermissions(subject, roles, categoryRules,
                                           repository.rules(QStringLiteral("channel"), channel.id));
}

// Takes a set that is already worked out, so code that also calls channelJson() can compute the
// channel's permissions once and use them for both.
bool ServerAccess::grantsView(const QSet<QString>& granted) {
    return granted.contains(QStringLiteral("Administrator")) ||
           granted.contains(QStringLiteral("ViewChannel"));
}

bool ServerAccess::mayView(const CommunityRepository& repository, const ChannelRow& channel) const {
    return grantsView(channelPermissions(repository, channel));
}

QJsonObject ServerAccess::serverJson(const CommunityRepository& repository) const {
    return QJsonObject{
        {"id", server.id},
        {"name", server.name},
        {"ownerId", server.ownerId},
        {"iconUrl", nullableString(server.iconUrl)},
        {"backgroundUrl", nullableString(server.backgroundUrl)},
        {"vanityCode", nullableString(server.vanityCode)},
        {"memberCount", repository.memberCount(server.id)},
        {"createdAt", isoTimestamp(server.createdAtMs)},
        {"currentUserPermissions", QJsonArray::fromStringList(permissions::ordered(serverPermissions))}};
}

QJsonObject ServerAccess::channelJson(const ChannelRow& channel, const QSet<QString>& granted) {
    return QJsonObject{{"id", channel.id},
                       {"serverId", channel.serverId},
                       {"name", channel.name},
                       {"type", channel.type},
                       {"topic", nullableString(channel.topic)},
                       {"categoryId", nullableString(channel.categoryId)},
                       {"position", channel.position},
                       {"slowmodeSeconds", channel.slowmodeSeconds},
                       {"effectivePermissions", QJsonArray::fromStringList(permissions::ordered(granted))}};
}

Outcome<ServerAccess> serverAccess(const CommunityRepository& repository, const QString& serverId,
                                   const QString& userId) {
    const std::optional<ServerRow> server = repository.server(serverId);
    // The missing server is tested first, so past this point `server` holds a value and may be
    // dereferenced.
    if (!server || !repository.isMember(serverId, userId))
        return errors::serverNotFound();
    ServerAccess access;
    access.server = *server;
    // Ownership is a comparison of ids made after the membership test, so an owner whom isMember()
    // does not report has already been turned away.
    access.subject = {userId, server->ownerId == userId, repository.memberRoleIds(serverId, userId)};
    access.roles = repository.roleGrants(serverId);
    // Needs the subject and the roles filled in above, as the calculation reads both.
    access.serverPermissions = permissions::serverPermissions(access.subject, access.roles);
    return access;
}
