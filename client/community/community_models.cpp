/*
 * Three list models that mirror the community store for the views. Each connects to the store's
 * change signals and to the language change, builds its complete row list again in rebuild() and
 * hands it to applyRows with a key per row. Channels and members follow the active server only, so
 * signals about other servers are ignored. The member model also keeps a role hierarchy and a
 * cache of sort keys between rebuilds; these have to be brought up to date before rebuild() reads
 * them.
 */
#include "community/community_models.h"

#include "community/community_order.h"
#include "community/community_store.h"
#include "i18n/i18n.h"

namespace zephrin {

using namespace Qt::StringLiterals;

// Splits on spaces and takes the first character of each word until there are two: "Night Owls
// Club" gives "NO", "Lounge" gives "L". Empty parts are skipped, so double spaces do no harm and
// front() always has a character to read. An empty name gives an empty string.
QString serverInitials(const QString& name) {
    QString initials;
    for (const QString& word : name.split(u' ', Qt::SkipEmptyParts)) {
        initials += word.front();
        if (initials.size() == 2)
            break;
    }
    return initials;
}

ServerListModel::ServerListModel(const CommunityStore& store, const I18n& i18n, QObject* parent)
    : KeyedListModel({"serverId", "name", "initials", "iconUrl", "memberCount"}, parent)
    , m_store(store)
    , m_i18n(i18n) {
    connect(&store, &CommunityStore::serversChanged, this, &ServerListModel::rebuild);
    // Capitals follow the language (Turkish i → İ).
    connect(&i18n, &I18n::localeChanged, this, &ServerListModel::rebuild);
    // The signals report later changes only, so the rows already in the store are read here.
    rebuild();
}

void ServerListModel::rebuild() {
    QList<Row> rows;
    for (const ServerRecord& server : m_store.servers()) {
        // The values must stay in the order of the role names given to the constructor.
        rows.append({server.id,
                     {server.id, server.name, m_i18n.upperCaseText(serverInitials(server.name)),
                      server.iconUrl, server.memberCount}});
    }
    applyRows(std::move(rows));
}

ChannelListModel::ChannelListModel(const CommunityStore& store, const I18n& i18n, QObject* parent)
    : KeyedListModel({"kind", "itemId", "name", "channelType", "depth", "topic", "categoryId"}, parent)
    , m_store(store)
    , m_i18n(i18n) {
    // Changes to another server need no work now: when that server becomes active,
    // activeServerIdChanged rebuilds from the store.
    const auto rebuildFor = [this](const QString& serverId) {
        if (serverId == m_store.activeServerId())
            rebuild();
    };
    connect(&store, &CommunityStore::activeServerIdChanged, this, &ChannelListModel::rebuild);
    connect(&store, &CommunityStore::channelsChanged, this, rebuildFor);
    connect(&store, &CommunityStore::categoriesChanged, this, rebuildFor);
    // Equal positions are ordered by the language's collation, so a new language can move rows.
    connect(&i18n, &I18n::localeChanged, this, &ChannelListModel::rebuild);
    rebuild();
}

void ChannelListModel::rebuild() {
    const QString serverId = m_store.activeServerId();
    // Both hashes below hold pointers into these two lists, so the lists must stay alive and
    // unchanged until the rows are built.
    const QList<CategoryRecord> categories = m_store.categories(serverId);
    const QList<ChannelRecord> channels = m_store.channels(serverId);
    QHash<QString, const CategoryRecord*> categoryById;
    for (const CategoryRecord& category : categories)
        categoryById.insert(category.id, &category);
    QHash<QString, const ChannelRecord*> channelById;
    for (const ChannelRecord& channel : channels)
        channelById.insert(channel.id, &channel);

    QList<Row> rows;
    for (const ChannelTreeRow& entry : channelTree(categories, channels, m_i18n)) {
        if (entry.kind == ChannelTreeRow::Kind::Category) {
            // channelTree returns only ids taken from the lists passed to it, so neither this
            // lookup nor the channel one below can miss.
            const CategoryRecord* c = categoryById.value(entry.id);
            // The kind prefix keeps row keys distinct even if a category and a channel share an
            // id.
            rows.append({u"category:"_s + c->id,
                         {u"category"_s, c->id, c->name, QString(), entry.depth, QString(), QString()}});
            continue;
        }
        const ChannelRecord* c = channelById.value(entry.id);
        rows.append({u"channel:"_s + c->id,
                     {u"channel"_s, c->id, c->name, c->isVoice() ? u"voice"_s : u"text"_s, entry.depth,
                      c->topic, c->categoryId}});
    }
    applyRows(std::move(rows));
}

MemberListModel::MemberListModel(const CommunityStore& store, const I18n& i18n, QObject* parent)
    : KeyedListModel({"userId", "label", "username", "avatarUrl", "status", "nameColor", "isBot", "section",
                      "sectionTitle"},
                     parent)
    , m_store(store)
    , m_i18n(i18n)
    , m_labelKeys(i18n) {
    const auto rebuildFor = [this](const QString& serverId) {
        if (serverId == m_store.activeServerId())
            rebuild();
    };
    // Rebuilds the hierarchy from the active server's roles. It does not touch the rows, so
    // callers follow it with rebuild().
    const auto rolesChanged = [this] {
        m_roles = RoleHierarchy(m_store.roles(m_store.activeServerId()), m_i18n);
    };
    connect(&store, &CommunityStore::activeServerIdChanged, this, [this, rolesChanged] {
        // Roles first: rebuild() groups by m_roles, which would otherwise still describe the
        // server just left. The paging properties also read the active server's state, hence the
        // signal at the end.
        rolesChanged();
        rebuild();
        emit pagingChanged();
    });
    // Member changes leave m_roles and the label keys in place, so only grouping and sorting are
    // repeated.
    connect(&store, &CommunityStore::memberDirectoryChanged, this, rebuildFor);
    connect(&store, &CommunityStore::rolesChanged, this, [this, rolesChanged](const QString& serverId) {
        if (serverId != m_store.activeServerId())
            return;
        rolesChanged();
        rebuild();
    });
    // Cursor and loading state are not part of any row, so the properties are announced without a
    // rebuild.
    connect(&store, &CommunityStore::memberDirectoryStateChanged, this, [this](const QString& serverId) {
        if (serverId == m_store.activeServerId())
            emit pagingChanged();
    });
    connect(&i18n, &I18n::localeChanged, this, [this, rolesChanged] {
        // Cached keys belong to the old language's collation and cannot be compared with new ones.
        // Roles of equal position are sorted by name, so their order is computed again too.
        m_labelKeys.clear();
        rolesChanged();
        rebuild();
    });
    rolesChanged();
    rebuild();
}

// False while a page is loading, so one cursor is not offered twice, and false once the cursor is
// empty, which marks the last page.
bool MemberListModel::canLoadMore() const {
    const MemberDirectoryState state = m_store.memberDirectoryState(m_store.activeServerId());
    return !state.nextCursor.isEmpty() && !state.loading;
}

bool MemberListModel::loading() const {
    return m_store.memberDirectoryState(m_store.activeServerId()).loading;
}

// Role titles come from the hash the latest rebuild() filled; a key that is not in it gives a null
// string.
QString MemberListModel::sectionTitle(const QString& sectionKey) const {
    if (sectionKey == u"online")
        return m_i18n.translate(u"members.group.online"_s);
    if (sectionKey == u"offline")
        return m_i18n.translate(u"members.group.offline"_s);
    return m_roleSectionTitles.value(sectionKey);
}

void MemberListModel::rebuild() {
    const QString serverId = m_store.activeServerId();
    const RoleHierarchy& roles = m_roles;
    const QList<MemberSection> sections =
        memberSections(m_store.memberDirectory(serverId), roles, m_labelKeys);

    m_roleSectionTitles.clear();
    QList<Row> rows;
    for (const MemberSection& section : sections) {
        // Only role sections carry a name; for online and offline it stays null. The insert has to
        // come before the sectionTitle() call below, which reads this hash.
        if (!section.roleName.isNull())
            m_roleSectionTitles.insert(section.key, section.roleName);
        const QString title = sectionTitle(section.key);
        for (const MemberRecord& m : section.members) {
            rows.append({m.userId,
                         {m.userId, m.label(), m.username, m.avatarUrl, presenceName(m.presence()),
                          roles.nameColor(m.roleIds), m.isBot, section.key, title}});
        }
    }
    applyRows(std::move(rows));
}

} // namespace zephrin
