/*
 * Turns role grants and override rules into plain sets of permission names, without touching
 * storage. A server-wide set is built first, as a union over the roles held; a channel set starts
 * from it and passes through the category's rules and then the channel's, so the later scope wins
 * where both name the same permission. The catalogue list expands full access into concrete names
 * and also fixes the order in which sets are written out.
 */
#include "community/permission_calculator.h"

namespace permissions {

const QStringList& all() {
    // The order of entries shows in output, because ordered() walks this list; a name that is not
    // in it is dropped there and is not part of everything().
    static const QStringList names{
        "Administrator",    "ManageServerSettings", "CreateInvites",   "ManageInvites",
        "CreateChannels",   "EditChannels",         "DeleteChannels",  "ManageChannelOrder",
        "ManageRoles",      "KickMembers",          "MuteMembers",     "MoveMembers",
        "ManageMessages",   "AddReactions",         "ManageReactions", "ManageCustomEmoji",
        "UseExternalEmoji", "BanMembers",           "TimeoutMembers",  "ViewChannel",
        "SendMessages",     "ReadMessageHistory",   "Connect",         "Speak",
        "Stream",
    };
    return names;
}

bool isKnown(const QString& name) {
    return all().contains(name);
}

namespace {

const QString kAdministrator = QStringLiteral("Administrator");

QSet<QString> everything() {
    return QSet<QString>(all().begin(), all().end());
}

bool holdsRole(const Subject& subject, const RoleGrant& role) {
    return role.isDefault || subject.roleIds.contains(role.roleId);
}

// Edits `granted` in place, from the widest target to the narrowest, so a later pass overrides an
// earlier one. Within a rule the deny is removed before the allow is added, so a name listed in
// both ends up granted.
void applyRules(QSet<QString>& granted, const Subject& subject, const QList<RoleGrant>& roles,
                const QList<Rule>& rules) {
    for (const Rule& rule : rules) {
        if (rule.target == Rule::Target::Everyone) {
            granted -= rule.deny;
            granted += rule.allow;
        }
    }
    // Rules on the member's non-default roles are collected before any is applied, so their order
    // does not matter: if one role denies SendMessages and another allows it, the member keeps
    // SendMessages.
    QSet<QString> roleDeny;
    QSet<QString> roleAllow;
    for (const Rule& rule : rules) {
        if (rule.target != Rule::Target::Role)
            continue;
        for (const RoleGrant& role : roles) {
            if (role.roleId != rule.targetId)
                continue;
            if (role.isDefault) {
                // A rule on the default role reads like one on everyone.
                granted -= rule.deny;
                granted += rule.allow;
            } else if (holdsRole(subject, role)) {
                roleDeny += rule.deny;
                roleAllow += rule.allow;
            }
        }
    }
    // Applied after the loop, so a held role outweighs a default-role rule even when that rule
    // comes later in the list.
    granted -= roleDeny;
    granted += roleAllow;
    for (const Rule& rule : rules) {
        if (rule.target == Rule::Target::Member && rule.targetId == subject.userId) {
            granted -= rule.deny;
            granted += rule.allow;
        }
    }
}

} // namespace

QSet<QString> serverPermissions(const Subject& subject, const QList<RoleGrant>& roles) {
    if (subject.isOwner)
        return everything();
    QSet<QString> granted;
    for (const RoleGrant& role : roles) {
        if (holdsRole(subject, role))
            granted += role.permissions;
    }
    return granted.contains(kAdministrator) ? everything() : granted;
}

QSet<QString> channelPermissions(const Subject& subject, const QList<RoleGrant>& roles,
                                 const QList<Rule>& categoryRules, const QList<Rule>& channelRules) {
    QSet<QString> granted = serverPermissions(subject, roles);
    if (subject.isOwner || granted.contains(kAdministrator))
        return granted;
    applyRules(granted, subject, roles, categoryRules);
    applyRules(granted, subject, roles, channelRules);
    // Server-wide powers cannot be granted by a channel rule.
    granted.remove(kAdministrator);
    return granted;
}

bool mayModerate(const Standing& actor, bool actorHasPermission, const Standing& target) {
    if (actor.userId == target.userId)
        return false;
    if (actor.isOwner)
        return true;
    // Ownership is tested apart from rank, since an owner with only the default role has rank 0.
    // The comparison is strict: an actor of rank 3 may act on rank 2 but not on another rank 3.
    return actorHasPermission && !target.isOwner && target.rank < actor.rank;
}

QStringList ordered(const QSet<QString>& names) {
    QStringList list;
    for (const QString& name : all()) {
        if (names.contains(name))
            list.append(name);
    }
    return list;
}

} // namespace permissions
