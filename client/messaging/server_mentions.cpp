/*
 * Builds the lookup that gives mentions their labels and colours from a server's roles and
 * members. Roles are read first, because each member's colour is resolved through the role index
 * made from them.
 */
#include "messaging/server_mentions.h"

#include "community/community_store.h"
#include "i18n/i18n.h"

namespace zephrin {

using namespace Qt::StringLiterals;

QString memberRoleColor(const MemberRecord& member, const QHash<QString, const RoleRecord*>& rolesById) {
    const RoleRecord* top = nullptr;
    for (const QString& roleId : member.roleIds) {
        const RoleRecord* role = rolesById.value(roleId);
        // Colourless roles are passed over, not treated as the top: with positions 5 (no colour)
        // and 2 (red), the member is red. On equal positions the role listed first stays.
        if (role && !role->isSystemDefault && !role->colorHex.isEmpty() &&
            (!top || role->position > top->position))
            top = role;
    }
    return top ? top->colorHex : QString();
}

MentionDirectory serverMentions(const CommunityStore& community, const QString& serverId, const I18n& i18n) {
    MentionDirectory directory;
    directory.userFallback = i18n.translate(u"mentions.labelFallback"_s);
    directory.roleFallback = i18n.translate(u"mentions.roleFallback"_s);
    const QList<RoleRecord> roles = community.roles(serverId);
    QHash<QString, const RoleRecord*> rolesById;
    for (const RoleRecord& role : roles) {
        // The index points into the local role list, which must stay alive and unmodified until
        // the members are done.
        rolesById.insert(role.id, &role);
        directory.roles.insert(role.id,
                               {role.name.isEmpty() ? directory.roleFallback : role.name, role.colorHex});
    }
    for (const MemberRecord& member : community.members(serverId))
        directory.users.insert(member.userId, {member.label(), memberRoleColor(member, rolesById)});
    return directory;
}

} // namespace zephrin
