/*
 * Builds the list offered for an "@" and the query typed after it. Roles are filtered, ranked and
 * cut first; members follow only when there is a query, matched against lower-cased names that an
 * index can keep between keystrokes. Matching is by prefix in the given locale, while ties and
 * labels are ordered by a collator for the same locale.
 */
#include "messaging/mention_suggestions.h"

#include "messaging/server_mentions.h"

#include <QCollator>
#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

const QList<MemberNameIndex::Entry>& MemberNameIndex::entriesFor(const QList<MemberRecord>& members,
                                                                 const QLocale& locale) {
    // QList shares its data between copies, so an unmodified copy has the same data pointer and is
    // recognised without a pass over the names. The locale counts because lower-casing depends on
    // it.
    if (members.constData() == m_data && members.size() == m_size && locale.name() == m_localeName)
        return m_entries;
    m_data = members.constData();
    m_size = members.size();
    m_localeName = locale.name();
    m_entries.clear();
    m_entries.reserve(members.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        const MemberRecord& m = members[i];
        // Entries keep a position rather than a pointer, so they have to be read against the list
        // they were built from.
        m_entries.append(
            {i, locale.toLower(m.nickname), locale.toLower(m.displayName), locale.toLower(m.username)});
    }
    return m_entries;
}

MentionSuggestions suggestMentions(const QString& query, const QList<MemberRecord>& members,
                                   const QList<RoleRecord>& roles, const QString& currentUserId,
                                   const QLocale& locale, const QString& roleTypeLabel,
                                   MemberNameIndex* index) {
    const QString needle = locale.toLower(query.trimmed());
    const auto startsWith = [&](const QString& text) { return locale.toLower(text).startsWith(needle); };
    QCollator collator(locale);
    MentionSuggestions out;

    QList<const RoleRecord*> matchingRoles;
    QHash<QString, const RoleRecord*> rolesById;
    for (const RoleRecord& role : roles) {
        // Every role is recorded, even one that cannot be mentioned, because the members' colours
        // are worked out from this map.
        rolesById.insert(role.id, &role);
        if (role.mentionable && !role.isSystemDefault && (needle.isEmpty() || startsWith(role.name)))
            matchingRoles.append(&role);
    }
    // Higher positions come first; the name only decides between equal ones.
    std::sort(matchingRoles.begin(), matchingRoles.end(), [&](const RoleRecord* a, const RoleRecord* b) {
        if (a->position != b->position)
            return a->position > b->position;
        return collator.compare(a->name, b->name) < 0;
    });
    // Cut after sorting, so the highest roles survive: of ten matches, a bare "@" keeps eight and
    // a query five.
    matchingRoles = matchingRoles.mid(0, needle.isEmpty() ? 8 : 5);
    for (const RoleRecord* role : std::as_const(matchingRoles))
        out.roles.append({role->id, u"role"_s, role->name, roleTypeLabel, {}, role->colorHex, {}, {}});

    // Leaving here also spares a bare "@" from building the name index.
    if (needle.isEmpty())
        return out;
    // Stands in when the caller keeps no index. It lives at function scope because `entries`
    // refers to its contents until the loop ends.
    MemberNameIndex ownIndex;
    const QList<MemberNameIndex::Entry>& entries = (index ? index : &ownIndex)->entriesFor(members, locale);
    QList<const MemberRecord*> matchingMembers;
    for (const MemberNameIndex::Entry& entry : entries) {
        const MemberRecord& member = members[entry.member];
        if (member.userId == currentUserId || !member.mentionsEnabled)
            continue;
        if ((!entry.nickname.isEmpty() && entry.nickname.startsWith(needle)) ||
            entry.displayName.startsWith(needle) || entry.username.startsWith(needle))
            matchingMembers.append(&member);
    }
    // Only the first eight are shown: order just those.
    const auto byLabel = [&](const MemberRecord* a, const MemberRecord* b) {
        return collator.compare(a->label(), b->label()) < 0;
    };
    // Keeps the middle iterator within the list: three matches give 3, not 8.
    const qsizetype shown = qMin<qsizetype>(8, matchingMembers.size());
    std::partial_sort(matchingMembers.begin(), matchingMembers.begin() + shown, matchingMembers.end(),
                      byLabel);
    matchingMembers = matchingMembers.mid(0, shown);
    for (const MemberRecord* member : std::as_const(matchingMembers)) {
        out.users.append({member->userId, u"user"_s, member->label(), u'@' + member->username,
                          member->avatarUrl, memberRoleColor(*member, rolesById), member->status,
                          member->roleIds});
    }
    return out;
}

} // namespace zephrin
