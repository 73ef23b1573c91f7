#include "messaging/mention_suggestions.h"

#include "messaging/server_mentions.h"

#include <QCollator>
#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

MentionSuggestions suggestMentions(const QString& query, const QList<MemberRecord>& members,
                                   const QList<RoleRecord>& roles, const QString& currentUserId,
                                   const QLocale& locale, const QString& roleTypeLabel) {
    const QString needle = locale.toLower(query.trimmed());
    const auto startsWith = [&](const QString& text) { return locale.toLower(text).startsWith(needle); };
    QCollator collator(locale);
    MentionSuggestions out;

    QList<const RoleRecord*> matchingRoles;
    QHash<QString, const RoleRecord*> rolesById;
    for (const RoleRecord& role : roles) {
        rolesById.insert(role.id, &role);
        if (role.mentionable && !role.isSystemDefault && (needle.isEmpty() || startsWith(role.name)))
            matchingRoles.append(&role);
    }
    std::sort(matchingRoles.begin(), matchingRoles.end(), [&](const RoleRecord* a, const RoleRecord* b) {
        if (a->position != b->position)
            return a->position > b->position;
        return collator.compare(a->name, b->name) < 0;
    });
    matchingRoles = matchingRoles.mid(0, needle.isEmpty() ? 8 : 5);
    for (const RoleRecord* role : std::as_const(matchingRoles))
        out.roles.append({role->id, u"role"_s, role->name, roleTypeLabel, {}, role->colorHex, {}, {}});

    if (needle.isEmpty())
        return out;
    QList<const MemberRecord*> matchingMembers;
    for (const MemberRecord& member : members) {
        if (member.userId == currentUserId || !member.mentionsEnabled)
            continue;
        if ((!member.nickname.isEmpty() && startsWith(member.nickname)) || startsWith(member.displayName) ||
            startsWith(member.username))
            matchingMembers.append(&member);
    }
    std::sort(matchingMembers.begin(), matchingMembers.end(),
              [&](const MemberRecord* a, const MemberRecord* b) {
                  return collator.compare(a->label(), b->label()) < 0;
              });
    matchingMembers = matchingMembers.mid(0, 8);
    for (const MemberRecord* member : std::as_const(matchingMembers)) {
        out.users.append({member->userId, u"user"_s, member->label(), u'@' + member->username,
                          member->avatarUrl, memberRoleColor(*member, rolesById), member->status,
                          member->roleIds});
    }
    return out;
}

} // namespace zephrin
