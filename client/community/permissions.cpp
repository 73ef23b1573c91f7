/*
 * Decides from loaded records what a user may do, and supplies the permission lists that editors
 * show. Most checks follow the same path: ownership first, then the named permission with
 * Administrator standing in for it, then a comparison of ranks where a role or another member is
 * the target. Missing records lead to a refusal. The server settings checks build on
 * hasServerPermission, while the server menu reads the listed names directly.
 */
#include "community/permissions.h"

#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace permission {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. Each key is the permission name with a lower-case first letter.
const QList<Entry>& catalogue() {
    static const QList<Entry> entries{
        {Administrator, u"administrator"_s},
        {ManageServerSettings, u"manageServerSettings"_s},
        {CreateInvites, u"createInvites"_s},
        {ManageInvites, u"manageInvites"_s},
        {CreateChannels, u"createChannels"_s},
        {EditChannels, u"editChannels"_s},
        {DeleteChannels, u"deleteChannels"_s},
        {ManageChannelOrder, u"manageChannelOrder"_s},
        {ManageRoles, u"manageRoles"_s},
        {KickMembers, u"kickMembers"_s},
        {MuteMembers, u"muteMembers"_s},
        {MoveMembers, u"moveMembers"_s},
        {ManageMessages, u"manageMessages"_s},
        {AddReactions, u"addReactions"_s},
        {ManageReactions, u"manageReactions"_s},
        {ManageCustomEmoji, u"manageCustomEmoji"_s},
        {UseExternalEmoji, u"useExternalEmoji"_s},
        {BanMembers, u"banMembers"_s},
        {TimeoutMembers, u"timeoutMembers"_s},
        {ViewChannel, u"viewChannel"_s},
        {SendMessages, u"sendMessages"_s},
        {ReadMessageHistory, u"readMessageHistory"_s},
        {Connect, u"connect"_s},
        {Speak, u"speak"_s},
        {Stream, u"stream"_s},
    };
    return entries;
}

// Every catalogue permission is in exactly one group. A new one has to be added to both lists to
// keep that true.
const QList<Group>& groups() {
    static const QList<Group> list{
        {u"server"_s,
         {Administrator, ManageServerSettings, CreateChannels, EditChannels, DeleteChannels,
          ManageChannelOrder, ManageRoles}},
        {u"invites"_s, {CreateInvites, ManageInvites}},
        {u"moderation"_s,
         {KickMembers, MuteMembers, BanMembers, TimeoutMembers, ManageMessages, MoveMembers}},
        {u"reactions"_s, {AddReactions, ManageReactions, ManageCustomEmoji, UseExternalEmoji}},
        {u"channel"_s, {ViewChannel, SendMessages, ReadMessageHistory, Connect, Speak, Stream}},
    };
    return list;
}

} // namespace permission

namespace {

bool grants(const QStringList& names, const QString& name) {
    // Administrator matches whatever name is asked for, which is why callers need no separate test
    // for it.
    return names.contains(permission::Administrator) || names.contains(name);
}

} // namespace

double PermissionSubject::rank() const {
    // Without a member record or a role hierarchy the rank is 0, which fails the "above 0" tests
    // below.
    return member && roles ? roles->rank(member->roleIds) : 0;
}

bool hasServerPermission(const ServerRecord* server, const QString& name, const QString& userId) {
    if (!server)
        return false;
    // The test for an empty id matters because a missing owner id may be empty as well, and two
    // empty ids would otherwise compare as ownership.
    if (!userId.isEmpty() && server->ownerId == userId)
        return true;
    // This list describes the current user, so userId has to be that user's id and cannot be used
    // to ask about somebody else.
    return grants(server->currentUserPermissions, name);
}

bool hasChannelPermission(const ServerRecord* server, const ChannelRecord* channel, const QString& name,
                          const QString& userId) {
    if (!server || !channel)
        return false;
    if (!userId.isEmpty() && server->ownerId == userId)
        return true;
    // Only the channel's own list is read here. The server is needed for the ownership test, and
    // its permission list is not a fallback.
    return grants(channel->effectivePermissions, name);
}

bool canManageRoles(const PermissionSubject& s) {
    if (s.isOwner())
        return true;
    if (!s.member || !hasServerPermission(s.server, permission::ManageRoles, s.userId))
        return false;
    // The permission alone is not enough; even an administrator needs a rank above 0.
    return s.rank() > 0;
}

bool canManageRole(const PermissionSubject& s, const RoleRecord& role) {
    if (s.isOwner())
        return true;
    if (!s.member || !hasServerPermission(s.server, permission::ManageRoles, s.userId))
        return false;
    // The default role is exempt from the position comparison, so any rank above 0 will do.
    if (role.isSystemDefault)
        return s.rank() > 0;
    // Strictly below: with rank 3, a role at position 2 can be managed and one at position 3
    // cannot.
    return role.position < s.rank();
}

bool canEditMemberRoles(const PermissionSubject& s, const MemberRecord& target) {
    if (s.isOwner())
        return true;
    if (!s.member || !hasServerPermission(s.server, permission::ManageRoles, s.userId))
        return false;
    // Has to come before the rank comparison, since nobody's rank is below itself and users could
    // then never edit their own roles.
    if (target.userId == s.userId)
        return true;
    // The owner's standing does not come from roles, so a higher-ranked member must be stopped
    // here and not by the comparison below.
    if (s.server && target.userId == s.server->ownerId)
        return false;
    return s.roles && s.roles->rank(target.roleIds) < s.rank();
}

bool canModerateMember(const PermissionSubject& s, const MemberRecord& target, const QString& name) {
    // An owner needs no permission, member record or rank, but still cannot moderate themselves.
    if (s.isOwner())
        return target.userId != s.userId;
    if (!s.member || target.userId == s.userId)
        return false;
    if (!hasServerPermission(s.server, name, s.userId))
        return false;
    if (s.server && target.userId == s.server->ownerId)
        return false;
    // Equal ranks refuse: rank 5 may act on rank 4 but not on another 5. Without a hierarchy the
    // answer is no.
    return s.roles && s.roles->rank(target.roleIds) < s.rank();
}

bool canMoveMember(const PermissionSubject& s, const MemberRecord& target) {
    // Handled here because canModerateMember refuses a user as their own target.
    if (target.userId == s.userId)
        return hasServerPermission(s.server, permission::MoveMembers, s.userId);
    return canModerateMember(s, target, permission::MoveMembers);
}

QList<RoleRecord> assignableRoles(const PermissionSubject& s) {
    QList<RoleRecord> roles;
    // Even an owner gets an empty list when there is no hierarchy to take roles from.
    if (!s.roles)
        return roles;
    // ranked() is already most senior first and leaves the default role out.
    for (const RoleRecord& role : s.roles->ranked()) {
        if (canManageRole(s, role))
            roles.append(role);
    }
    return roles;
}

bool channelVisible(const ChannelRecord& channel) {
    // Ownership is not considered, so the channel's list itself must hold ViewChannel or
    // Administrator. An empty list hides the channel.
    return grants(channel.effectivePermissions, permission::ViewChannel);
}

ServerMenuOptions serverMenuOptions(const ServerRecord& server, const QString& userId) {
    const bool owner = !userId.isEmpty() && server.ownerId == userId;
    ServerMenuOptions options;
    options.settings = owner || server.currentUserPermissions.contains(permission::ManageServerSettings) ||
                       server.currentUserPermissions.contains(permission::ManageRoles);
    options.remove = owner;
    // Exactly one of remove and leave is set. An empty user id counts as not the owner and gets
    // leave.
    options.leave = !owner;
    return options;
}

bool serverSettingsTabAllowed(const ServerRecord* server, const QString& userId, ServerSettingsTab tab) {
    // Brings in the owner and Administrator shortcuts, so either one opens every tab, unlike the
    // menu entry above. A null server opens none.
    const auto has = [&](const QString& name) { return hasServerPermission(server, name, userId); };
    switch (tab) {
    case ServerSettingsTab::General:
        return has(permission::ManageServerSettings);
    case ServerSettingsTab::Permissions:
        return has(permission::EditChannels);
    case ServerSettingsTab::Roles:
    case ServerSettingsTab::ReactionRoles:
        return has(permission::ManageRoles);
    case ServerSettingsTab::Emojis:
        return has(permission::ManageCustomEmoji);
    case ServerSettingsTab::Moderation:
    case ServerSettingsTab::Bans:
        // Any one of these is enough to open the tab; what can be done to a given member is
        // decided by canModerateMember.
        return has(permission::ManageRoles) || has(permission::KickMembers) || has(permission::MuteMembers) ||
               has(permission::BanMembers) || has(permission::TimeoutMembers);
    case ServerSettingsTab::Invites:
        return has(permission::CreateInvites) || has(permission::ManageInvites);
    }
    return false;
}

ServerSettingsTab firstServerSettingsTab(const ServerRecord* server, const QString& userId) {
    // ReactionRoles and Bans can be left out because they share their conditions with Roles and
    // Moderation. A user holding only BanMembers fails the first four and lands on Moderation.
    for (ServerSettingsTab tab :
         {ServerSettingsTab::General, ServerSettingsTab::Permissions, ServerSettingsTab::Roles,
          ServerSettingsTab::Emojis, ServerSettingsTab::Moderation, ServerSettingsTab::Invites}) {
        if (serverSettingsTabAllowed(server, userId, tab))
            return tab;
    }
    // This fallback is returned although General was refused, so the result alone does not prove
    // that the tab may be opened.
    return ServerSettingsTab::General;
}

} // namespace zephrin
