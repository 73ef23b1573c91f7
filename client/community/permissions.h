#pragma once

#include "community/community_order.h"
#include "community/community_records.h"

namespace zephrin {

// Permission names as they travel on the wire, in catalogue order.
namespace permission {
inline const QString Administrator = QStringLiteral("Administrator");
inline const QString ManageServerSettings = QStringLiteral("ManageServerSettings");
inline const QString CreateInvites = QStringLiteral("CreateInvites");
inline const QString ManageInvites = QStringLiteral("ManageInvites");
inline const QString CreateChannels = QStringLiteral("CreateChannels");
inline const QString EditChannels = QStringLiteral("EditChannels");
inline const QString DeleteChannels = QStringLiteral("DeleteChannels");
inline const QString ManageChannelOrder = QStringLiteral("ManageChannelOrder");
inline const QString ManageRoles = QStringLiteral("ManageRoles");
inline const QString KickMembers = QStringLiteral("KickMembers");
inline const QString MuteMembers = QStringLiteral("MuteMembers");
inline const QString MoveMembers = QStringLiteral("MoveMembers");
inline const QString ManageMessages = QStringLiteral("ManageMessages");
inline const QString AddReactions = QStringLiteral("AddReactions");
inline const QString ManageReactions = QStringLiteral("ManageReactions");
inline const QString ManageCustomEmoji = QStringLiteral("ManageCustomEmoji");
inline const QString UseExternalEmoji = QStringLiteral("UseExternalEmoji");
inline const QString BanMembers = QStringLiteral("BanMembers");
inline const QString TimeoutMembers = QStringLiteral("TimeoutMembers");
inline const QString ViewChannel = QStringLiteral("ViewChannel");
inline const QString SendMessages = QStringLiteral("SendMessages");
inline const QString ReadMessageHistory = QStringLiteral("ReadMessageHistory");
inline const QString Connect = QStringLiteral("Connect");
inline const QString Speak = QStringLiteral("Speak");
inline const QString Stream = QStringLiteral("Stream");

struct Entry {
    QString name;
    QString key; // dictionary segment: serverPermissions.<key>.label / .description
};
// Every permission in catalogue order (the order of the editors' tick boxes).
const QList<Entry>& catalogue();

struct Group {
    QString key; // serverSettings.permissions.group.<key>.title / .body
    QStringList names;
};
const QList<Group>& groups();
} // namespace permission

// What the signed-in user may do. All checks are pure: they read the records they are given
// and never ask the service, which enforces everything again anyway. The owner may do all;
// Administrator supplies every permission but no rank; acting on roles and members needs a
// rank strictly above theirs.
struct PermissionSubject {
    const ServerRecord* server = nullptr;
    QString userId;
    const MemberRecord* member = nullptr; // the user's own member record
    const RoleHierarchy* roles = nullptr;

    bool isOwner() const { return server && !userId.isEmpty() && server->ownerId == userId; }
    double rank() const;
};

bool hasServerPermission(const ServerRecord* server, const QString& name, const QString& userId);
bool hasChannelPermission(const ServerRecord* server, const ChannelRecord* channel, const QString& name,
                          const QString& userId);
bool canManageRoles(const PermissionSubject& subject);
bool canManageRole(const PermissionSubject& subject, const RoleRecord& role);
bool canEditMemberRoles(const PermissionSubject& subject, const MemberRecord& target);
bool canModerateMember(const PermissionSubject& subject, const MemberRecord& target, const QString& name);
// Moving oneself needs only the permission; moving others follows the moderation rule.
bool canMoveMember(const PermissionSubject& subject, const MemberRecord& target);
// Non-default roles the user may hand out, most senior first.
QList<RoleRecord> assignableRoles(const PermissionSubject& subject);

// A channel is listed to the user when it may be viewed; Administrator counts as viewing.
bool channelVisible(const ChannelRecord& channel);

// The server dock's menu for one server.
struct ServerMenuOptions {
    bool settings = false;
    bool remove = false; // delete: the owner's
    bool leave = false;  // everyone else's
};
// Here the names are read as listed: Administrator alone does not open the settings entry.
ServerMenuOptions serverMenuOptions(const ServerRecord& server, const QString& userId);

// Tabs of the server settings window and which of them the user may open.
enum class ServerSettingsTab {
    General,
    Permissions,
    Roles,
    ReactionRoles,
    Emojis,
    Moderation,
    Bans,
    Invites
};
bool serverSettingsTabAllowed(const ServerRecord* server, const QString& userId, ServerSettingsTab tab);
// The first allowed of general, permissions, roles, emojis, moderation, invites; general when none is.
ServerSettingsTab firstServerSettingsTab(const ServerRecord* server, const QString& userId);

} // namespace zephrin
