/*
 * Computes the display order of channels, roles and members from plain records, without touching
 * the stores. RoleHierarchy sorts a server's roles once and then answers questions about a
 * member's role ids by comparing indexes in that order. memberSections uses those answers to put
 * each member into a section and LabelKeys to sort by name cheaply. Role pointers handed out point
 * into the hierarchy and are valid only as long as it lives unchanged.
 */
#include "community/community_order.h"

#include "i18n/i18n.h"

#include <QCollatorSortKey>
#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Position ascending, then id by collation: the rule shared by categories and channels.
template <typename A, typename B> bool layoutBefore(const A& a, const B& b, const I18n& i18n) {
    // Equal positions fall back to the id, so the result does not depend on the order in which the
    // records arrived.
    if (a.position != b.position)
        return a.position < b.position;
    return i18n.compareText(a.id, b.id) < 0;
}

// Runs opposite to the channel layout: position 5 comes before position 2. Equal positions are
// sorted by name.
bool roleBefore(const RoleRecord& a, const RoleRecord& b, const I18n& i18n) {
    if (a.position != b.position)
        return a.position > b.position;
    return i18n.compareText(a.name, b.name) < 0;
}

} // namespace

QList<ChannelTreeRow> channelTree(const QList<CategoryRecord>& categories,
                                  const QList<ChannelRecord>& channels, const I18n& i18n) {
    // Pointers into the caller's channel list, used only during this call.
    QHash<QString, QList<const ChannelRecord*>> byCategory;
    QSet<QString> knownCategories;
    for (const CategoryRecord& category : categories)
        knownCategories.insert(category.id);

    // Top-level entries: categories and channels outside any known category.
    struct TopEntry {
        // Exactly one of the two pointers is set. Position and id are copied out so that
        // layoutBefore can compare a category with a channel.
        const CategoryRecord* category = nullptr;
        const ChannelRecord* channel = nullptr;
        double position = 0;
        QString id;
    };
    QList<TopEntry> top;
    for (const CategoryRecord& category : categories)
        top.append({&category, nullptr, category.position, category.id});
    for (const ChannelRecord& channel : channels) {
        if (!channel.categoryId.isEmpty() && knownCategories.contains(channel.categoryId))
            byCategory[channel.categoryId].append(&channel);
        else
            top.append({nullptr, &channel, channel.position, channel.id});
    }

    // With a category at position 2 and loose channels at 1 and 3, the order is channel, category
    // with its children, channel. Full ties keep the order of insertion, categories before
    // channels.
    std::stable_sort(top.begin(), top.end(),
                     [&](const TopEntry& a, const TopEntry& b) { return layoutBefore(a, b, i18n); });

    QList<ChannelTreeRow> rows;
    rows.reserve(categories.size() + channels.size());
    for (const TopEntry& entry : top) {
        if (entry.channel) {
            rows.append({ChannelTreeRow::Kind::Channel, entry.channel->id, 0});
            continue;
        }
        rows.append({ChannelTreeRow::Kind::Category, entry.category->id, 0});
        // A category without channels yields an empty list here, and its heading is still shown.
        QList<const ChannelRecord*> children = byCategory.value(entry.category->id);
        std::stable_sort(
            children.begin(), children.end(),
            [&](const ChannelRecord* a, const ChannelRecord* b) { return layoutBefore(*a, *b, i18n); });
        for (const ChannelRecord* child : children)
            rows.append({ChannelTreeRow::Kind::Channel, child->id, 1});
    }
    return rows;
}

RoleHierarchy::RoleHierarchy(const QList<RoleRecord>& roles, const I18n& i18n) {
    for (const RoleRecord& role : roles) {
        // The first default role is kept aside; any further one is dropped. None of them enters
        // the ranking, so a default role never counts as a top, coloured or hoisted role.
        if (role.isSystemDefault) {
            if (!m_default)
                m_default = role;
            continue;
        }
        m_ranked.append(role);
    }
    std::stable_sort(m_ranked.begin(), m_ranked.end(),
                     [&i18n](const RoleRecord& a, const RoleRecord& b) { return roleBefore(a, b, i18n); });
    // Indexes are taken after the sort, so a smaller index means a more senior role. firstHeld
    // depends on this.
    for (int i = 0; i < m_ranked.size(); ++i)
        m_order.insert(m_ranked[i].id, i);
}

// Finds ranked roles and the default one; null for an unknown id.
const RoleRecord* RoleHierarchy::role(const QString& id) const {
    const auto it = m_order.constFind(id);
    if (it != m_order.constEnd())
        return &m_ranked[*it];
    return m_default && m_default->id == id ? &*m_default : nullptr;
}

const RoleRecord* RoleHierarchy::defaultRole() const {
    return m_default ? &*m_default : nullptr;
}

// Returns the held role with the smallest index that satisfies pred, whatever the order of
// roleIds. For roles at indexes 4, 1 and 3 where pred rejects 1, the answer is the role at 3. Ids
// missing from m_order, such as the default role's or one the server doesn't list, are skipped;
// null means nothing matched.
template <typename Pred>
const RoleRecord* RoleHierarchy::firstHeld(const QStringList& roleIds, Pred pred) const {
    int best = -1;
    for (const QString& id : roleIds) {
        const auto it = m_order.constFind(id);
        if (it == m_order.constEnd() || !pred(m_ranked[*it]))
            continue;
        if (best < 0 || *it < best)
            best = *it;
    }
    return best < 0 ? nullptr : &m_ranked[best];
}

const RoleRecord* RoleHierarchy::topRole(const QStringList& roleIds) const {
    return firstHeld(roleIds, [](const RoleRecord&) { return true; });
}

double RoleHierarchy::rank(const QStringList& roleIds) const {
    const RoleRecord* top = topRole(roleIds);
    return top ? top->position : 0;
}

// A senior role without a colour does not hide the colour of a junior one.
QString RoleHierarchy::nameColor(const QStringList& roleIds) const {
    const RoleRecord* colored =
        firstHeld(roleIds, [](const RoleRecord& role) { return !role.colorHex.isEmpty(); });
    return colored ? colored->colorHex : QString();
}

const RoleRecord* RoleHierarchy::hoistedRole(const QStringList& roleIds) const {
    return firstHeld(roleIds, [](const RoleRecord& role) { return role.displaySeparately; });
}

// Call once per sort pass. A second call with no key() between would leave both hashes empty, and
// every key would be collated again.
void LabelKeys::startPass() {
    m_previous = std::exchange(m_current, {});
}

// Looks in this pass, then in the previous one, and collates only when both miss. A key found in
// the previous pass is copied into the current one, which keeps it for another pass.
QCollatorSortKey LabelKeys::key(const QString& label) {
    if (const auto it = m_current.constFind(label); it != m_current.cend())
        return *it;
    const auto kept = m_previous.constFind(label);
    return *m_current.insert(label, kept != m_previous.cend() ? *kept : m_i18n.sortKey(label));
}

QList<MemberSection> memberSections(const QList<MemberRecord>& members, const RoleHierarchy& roles,
                                    LabelKeys& labels) {
    struct Placed {
        const MemberRecord* member;
        double rank;
        QCollatorSortKey label;
    };
    // Section index: hoisted roles in seniority order, then online, then offline.
    labels.startPass();
    // Every ranked role gets a bucket, hoisted or not: three roles give buckets 0 to 2, online at
    // 3 and offline at 4. Buckets of roles that aren't hoisted stay empty and are skipped later.
    const qsizetype onlineIndex = roles.ranked().size();
    const qsizetype offlineIndex = onlineIndex + 1;
    QList<QList<Placed>> buckets(offlineIndex + 1);

    QHash<QString, qsizetype> roleIndex;
    for (qsizetype i = 0; i < roles.ranked().size(); ++i)
        roleIndex.insert(roles.ranked()[i].id, i);

    for (const MemberRecord& member : members) {
        qsizetype bucket = onlineIndex;
        // Offline is tested first, so an offline member with a hoisted role still goes to the
        // offline section.
        if (member.presence() == Presence::Offline)
            bucket = offlineIndex;
        else if (const RoleRecord* hoisted = roles.hoistedRole(member.roleIds))
            bucket = roleIndex.value(hoisted->id);
        // Only the offline section sorts by seniority. Elsewhere the rank is 0 for everyone, which
        // leaves the label to decide.
        const double rank = bucket == offlineIndex ? roles.rank(member.roleIds) : 0;
        buckets[bucket].append({&member, rank, labels.key(member.label())});
    }

    QList<MemberSection> sections;
    for (qsizetype i = 0; i < buckets.size(); ++i) {
        QList<Placed>& bucket = buckets[i];
        if (bucket.isEmpty())
            continue;
        // Offline members with ranks 8, 3 and 3 come out with the 8 first, then the two others by
        // label.
        std::stable_sort(bucket.begin(), bucket.end(), [](const Placed& a, const Placed& b) {
            if (a.rank != b.rank)
                return a.rank > b.rank;
            return a.label.compare(b.label) < 0;
        });
        MemberSection section;
        if (i == onlineIndex) {
            section.key = u"online"_s;
        } else if (i == offlineIndex) {
            section.key = u"offline"_s;
        } else {
            // The prefix keeps a role id from colliding with the "online" and "offline" keys.
            section.key = u"role:"_s + roles.ranked()[i].id;
            section.roleName = roles.ranked()[i].name;
        }
        section.members.reserve(bucket.size());
        // Records are copied, so the sections stay valid after the member list passed in is gone.
        for (const Placed& placed : bucket)
            section.members.append(*placed.member);
        sections.append(std::move(section));
    }
    return sections;
}

} // namespace zephrin
