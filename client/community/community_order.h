#pragma once

#include "community/community_records.h"

#include <QCollatorSortKey>
#include <QHash>

namespace zephrin {

class I18n;

// Orders used wherever the community is shown. Ties are broken with the locale's collation,
// so every function takes the translation service that owns it.

// One row of the channel list: a category heading or a channel, with its nesting depth.
struct ChannelTreeRow {
    enum class Kind { Category, Channel };
    Kind kind = Kind::Channel;
    QString id;
    int depth = 0;
};

// Top level mixes categories and uncategorised channels by position, then id; channels of a
// category follow it in the same order. A channel whose category is unknown stays visible at
// the top level.
QList<ChannelTreeRow> channelTree(const QList<CategoryRecord>& categories,
                                  const QList<ChannelRecord>& channels, const I18n& i18n);

// The roles of one server in seniority order (higher position first, then name), with the
// default role left out, and what each member derives from them.
class RoleHierarchy {
public:
    RoleHierarchy() = default;
    RoleHierarchy(const QList<RoleRecord>& roles, const I18n& i18n);

    // Seniority order, default role excluded.
    const QList<RoleRecord>& ranked() const { return m_ranked; }
    const RoleRecord* role(const QString& id) const;
    const RoleRecord* defaultRole() const;

    // The member's most senior non-default role that exists in the server.
    const RoleRecord* topRole(const QStringList& roleIds) const;
    // Position of the top role, or 0 without one.
    double rank(const QStringList& roleIds) const;
    // Colour of the most senior role that has one; null when none has.
    QString nameColor(const QStringList& roleIds) const;
    // The most senior role shown separately in the member list.
    const RoleRecord* hoistedRole(const QStringList& roleIds) const;

private:
    template <typename Pred> const RoleRecord* firstHeld(const QStringList& roleIds, Pred pred) const;

    QList<RoleRecord> m_ranked;
    QHash<QString, int> m_order; // role id -> index in m_ranked
    std::optional<RoleRecord> m_default;
};

// The member list's sections: hoisted roles, then online, then offline; empty ones left out.
struct MemberSection {
    QString key;      // "role:<id>", "online" or "offline"
    QString roleName; // for role sections; the others are titled by the views' dictionary
    QList<MemberRecord> members;
};

// Collation keys of display labels, kept while the language stays: sorting a large member
// list again after one change should not collate every name again.
class LabelKeys {
public:
    explicit LabelKeys(const I18n& i18n)
        : m_i18n(i18n) {}
    // A sort pass begins: keys the previous pass did not ask for are dropped, so the cache holds
    // the labels on screen, not every label ever seen.
    void startPass();
    QCollatorSortKey key(const QString& label);
    void clear() {
        m_current.clear();
        m_previous.clear();
    }
    qsizetype size() const { return m_current.size() + m_previous.size(); }

private:
    const I18n& m_i18n;
    QHash<QString, QCollatorSortKey> m_current;  // asked for in this pass
    QHash<QString, QCollatorSortKey> m_previous; // asked for in the one before
};

QList<MemberSection> memberSections(const QList<MemberRecord>& members, const RoleHierarchy& roles,
                                    LabelKeys& labels);

} // namespace zephrin
