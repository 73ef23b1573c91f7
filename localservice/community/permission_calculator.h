#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// How a member's roles and the rules of a category and a channel combine into what the member
// may do. Pure, so the rules can be tested as tables.
namespace permissions {

// Every permission name, in catalogue order.
const QStringList& all();
bool isKnown(const QString& name);

struct RoleGrant {
    QString roleId;
    QSet<QString> permissions;
    bool isDefault = false;
};

struct Rule {
    enum class Target { Everyone, Role, Member };
    Target target = Target::Everyone;
    QString targetId; // role id or user id
    QSet<QString> allow;
    QSet<QString> deny;
};

struct Subject {
    QString userId;
    bool isOwner = false;
    QSet<QString> roleIds; // the member's roles, the default role implied
};

// Server-wide: the union of the default role and the member's roles; everything for the
// owner and for Administrator.
QSet<QString> serverPermissions(const Subject& subject, const QList<RoleGrant>& roles);

// In one channel: the server-wide set, changed by the category's rules and then the channel's,
// each applied as everyone, then roles (denies before allows), then the member. Owner and
// Administrator are never restricted.
QSet<QString> channelPermissions(const Subject& subject, const QList<RoleGrant>& roles,
                                 const QList<Rule>& categoryRules, const QList<Rule>& channelRules);

// Where a member stands when acting on another: rank is the position of the member's top role, 0
// with only the default role.
struct Standing {
    QString userId;
    bool isOwner = false;
    int rank = 0;
};

// Whether `actor` may use a moderation permission on `target`: the owner on anyone but himself;
// anyone else needs the permission (`actorHasPermission`, Administrator included) and may act only
// on members ranked strictly below, never on himself or the owner. Administrator gives no rank.
bool mayModerate(const Standing& actor, bool actorHasPermission, const Standing& target);

// The set as a list in catalogue order.
QStringList ordered(const QSet<QString>& names);

} // namespace permissions
