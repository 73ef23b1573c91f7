#pragma once

#include "community/community_records.h"

#include <QLocale>

namespace zephrin {

// One entry of the mention list.
struct MentionSuggestion {
    QString id;
    QString type; // "user" or "role"
    QString label;
    QString secondaryLabel;
    QString avatarUrl;
    QString colorHex;
    QString status;
    QStringList roleIds;

    bool operator==(const MentionSuggestion&) const = default;
};

struct MentionSuggestions {
    QList<MentionSuggestion> users;
    QList<MentionSuggestion> roles;

    // Users first, then roles: the order the keyboard walks.
    QList<MentionSuggestion> flattened() const { return users + roles; }
    bool isEmpty() const { return users.isEmpty() && roles.isEmpty(); }
};

// The members' names lower-cased once per member list, so a keystroke compares prefixes only.
class MemberNameIndex {
public:
    struct Entry {
        qsizetype member = 0; // index into the member list
        QString nickname;
        QString displayName;
        QString username;
    };

    // Rebuilt only when the list or the locale changed since the last call.
    const QList<Entry>& entriesFor(const QList<MemberRecord>& members, const QLocale& locale);

private:
    const MemberRecord* m_data = nullptr;
    qsizetype m_size = -1;
    QString m_localeName;
    QList<Entry> m_entries;
};

// Who and which roles an "@" + query may name in the server on screen: roles that can be
// mentioned (8 without a query, else 5 whose name starts with it), and only with a query the
// members other than the user who accept mentions (8, by label). Text is compared lower-cased
// and collated in the display locale.
MentionSuggestions suggestMentions(const QString& query, const QList<MemberRecord>& members,
                                   const QList<RoleRecord>& roles, const QString& currentUserId,
                                   const QLocale& locale, const QString& roleTypeLabel,
                                   MemberNameIndex* index = nullptr);

} // namespace zephrin
