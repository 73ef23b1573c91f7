/*
 * Keeps the loaded community data in memory and announces changes through signals. The list
 * setters store a whole list under its server id and then emit, while edits to one member go
 * through changeMember, which patches both member lists of a server and stays silent when nothing
 * differs. Every change of selection passes through setSelection. Removing a server drops its
 * lists, then clears the selection if it pointed there, and emits serverRemoved last.
 */
#include "community/community_store.h"

namespace zephrin {

namespace {

// Linear scan through recordKey, so one helper serves records keyed by id and members keyed by
// userId. The first match wins, and -1 means not found.
template <typename Record> qsizetype indexOfKey(const QList<Record>& records, const QString& key) {
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (recordKey(records[i]) == key)
            return i;
    }
    return -1;
}

} // namespace

const ServerRecord* CommunityStore::server(const QString& serverId) const {
    // An empty id is answered without a search; activeServer() passes one while nothing is
    // selected.
    const qsizetype i = serverId.isEmpty() ? -1 : indexOfKey(m_servers, serverId);
    return i < 0 ? nullptr : &m_servers[i];
}

const ChannelRecord* CommunityStore::channel(const QString& channelId) const {
    // The caller gives no server id, so the channels of every loaded server are searched. The
    // returned pointer refers to the stored list and must not be kept past the next change to it.
    for (const QList<ChannelRecord>& list : m_channels) {
        const qsizetype i = indexOfKey(list, channelId);
        if (i >= 0)
            return &list[i];
    }
    return nullptr;
}

QString CommunityStore::firstTextChannelId(const QString& serverId) const {
    // A server without loaded channels yields an empty list here, and so a null id.
    for (const ChannelRecord& channel : m_channels.value(serverId)) {
        if (channel.isText())
            return channel.id;
    }
    return {};
}

void CommunityStore::setServers(QList<ServerRecord> servers) {
    m_servers = std::move(servers);
    emit serversChanged();
}

void CommunityStore::addServer(ServerRecord server) {
    // The change is made on a copy and handed to setServers, so a list copied out earlier stays as
    // it was and the signal is emitted in one place.
    QList<ServerRecord> next = m_servers;
    next.append(std::move(server));
    setServers(std::move(next));
}

void CommunityStore::updateServer(ServerRecord server) {
    const qsizetype i = indexOfKey(m_servers, server.id);
    // An unknown id is ignored rather than added, and an identical record causes no signal.
    if (i < 0 || m_servers[i] == server)
        return;
    QList<ServerRecord> next = m_servers;
    next[i] = std::move(server);
    setServers(std::move(next));
}

void CommunityStore::removeServer(const QString& serverId) {
    // The ids have to be collected while m_channels still holds this server, because serverRemoved
    // reports them after the lists are gone.
    QStringList channelIds;
    for (const ChannelRecord& channel : m_channels.value(serverId))
        channelIds.append(channel.id);
    const qsizetype i = indexOfKey(m_servers, serverId);
    if (i >= 0) {
        QList<ServerRecord> next = m_servers;
        next.removeAt(i);
        setServers(std::move(next));
    }
    // remove() tells whether there was an entry, so signals go out only for data that had been
    // stored. None of these steps needs the server to be in m_servers, which reset() relies on.
    if (m_categories.remove(serverId))
        emit categoriesChanged(serverId);
    if (m_channels.remove(serverId))
        emit channelsChanged(serverId);
    if (m_members.remove(serverId))
        emit membersChanged(serverId);
    if (m_memberDirectory.remove(serverId))
        emit memberDirectoryChanged(serverId);
    if (m_memberDirectoryState.remove(serverId))
        emit memberDirectoryStateChanged(serverId);
    if (m_roles.remove(serverId))
        emit rolesChanged(serverId);
    if (m_commands.remove(serverId))
        emit commandsChanged(serverId);
    if (m_activeServerId == serverId)
        setSelection({}, {}, {});
    emit serverRemoved(serverId, channelIds);
}

void CommunityStore::setActiveServer(const QString& serverId) {
    // Before the channels are loaded this is empty, so both channel ids are cleared. A later
    // setChannels does not pick a channel by itself.
    const QString first = firstTextChannelId(serverId);
    setSelection(serverId, first, first);
}

void CommunityStore::setSelection(const QString& serverId, const QString& channelId,
                                  const QString& textChannelId) {
    // Every field is written before any signal, so a reader woken by one sees all three.
    const bool serverChanged = m_activeServerId != serverId;
    const bool channelChanged = m_activeChannelId != channelId;
    const bool textChanged = m_activeTextChannelId != textChannelId;
    m_activeServerId = serverId;
    m_activeChannelId = channelId;
    m_activeTextChannelId = textChannelId;
    if (serverChanged)
        emit activeServerIdChanged();
    if (channelChanged)
        emit activeChannelIdChanged();
    if (textChanged)
        emit activeTextChannelIdChanged();
}

void CommunityStore::setCategories(const QString& serverId, QList<CategoryRecord> categories) {
    m_categories.insert(serverId, std::move(categories));
    emit categoriesChanged(serverId);
}

void CommunityStore::setChannels(const QString& serverId, QList<ChannelRecord> channels) {
    m_channels.insert(serverId, std::move(channels));
    emit channelsChanged(serverId);
}

void CommunityStore::setMembers(const QString& serverId, QList<MemberRecord> members) {
    m_members.insert(serverId, std::move(members));
    emit membersChanged(serverId);
}

void CommunityStore::setRoles(const QString& serverId, QList<RoleRecord> roles) {
    m_roles.insert(serverId, std::move(roles));
    emit rolesChanged(serverId);
}

void CommunityStore::setCommands(const QString& serverId, QList<CommandRecord> commands) {
    m_commands.insert(serverId, std::move(commands));
    emit commandsChanged(serverId);
}

void CommunityStore::setMemberDirectoryPage(const QString& serverId, MemberDirectoryPage page) {
    m_memberDirectory.insert(serverId, std::move(page.members));
    // Storing a page also ends the loading state. Both maps are written before either signal, so a
    // slot on the first already sees the new cursor.
    m_memberDirectoryState.insert(serverId, {page.nextCursor, false});
    emit memberDirectoryChanged(serverId);
    emit memberDirectoryStateChanged(serverId);
}

void CommunityStore::appendMemberDirectoryPage(const QString& serverId, MemberDirectoryPage page) {
    // An empty page leaves the list and its signal alone, but the cursor and loading flag below
    // are still updated.
    if (!page.members.isEmpty()) {
        QList<MemberRecord> merged = m_memberDirectory.value(serverId);
        // Maps each user id to its place in the merged list, so a member sent again replaces the
        // old entry instead of appearing twice. With A, B held and B, C arriving, B is overwritten
        // at index 1 and C is added at index 2.
        QHash<QString, qsizetype> index;
        for (qsizetype i = 0; i < merged.size(); ++i)
            index.insert(merged[i].userId, i);
        for (MemberRecord& member : page.members) {
            const auto it = index.constFind(member.userId);
            if (it != index.constEnd()) {
                merged[*it] = std::move(member);
            } else {
                // Must come before the append: the size is still the new member's index, and
                // userId is still readable because the record has not been moved yet. Recording it
                // also catches a repeat within the same page.
                index.insert(member.userId, merged.size());
                merged.append(std::move(member));
            }
        }
        m_memberDirectory.insert(serverId, std::move(merged));
        emit memberDirectoryChanged(serverId);
    }
    m_memberDirectoryState.insert(serverId, {page.nextCursor, false});
    emit memberDirectoryStateChanged(serverId);
}

void CommunityStore::setMemberDirectoryLoading(const QString& serverId, bool loading) {
    // A server without a state starts from the default one; otherwise the stored cursor is kept
    // and only the flag changes.
    MemberDirectoryState state = m_memberDirectoryState.value(serverId);
    state.loading = loading;
    m_memberDirectoryState.insert(serverId, state);
    emit memberDirectoryStateChanged(serverId);
}

template <typename Change>
void CommunityStore::changeMember(const QString& serverId, const QString& userId, Change change) {
    // Runs once per map, because a user may be in the member list, the directory, both or neither.
    // The result says whether that map changed and so whether its signal is due.
    const auto apply = [&](QHash<QString, QList<MemberRecord>>& map) {
        const auto it = map.constFind(serverId);
        if (it == map.constEnd())
            return false;
        const qsizetype i = indexOfKey(*it, userId);
        if (i < 0)
            return false;
        // The edit is tried on a copy and compared as a whole record. Muting a member who is
        // already muted gives an equal copy, so nothing is stored or emitted.
        MemberRecord changed = (*it)[i];
        change(changed);
        if (changed == (*it)[i])
            return false;
        QList<MemberRecord> next = *it;
        next[i] = std::move(changed);
        map.insert(serverId, std::move(next));
        return true;
    };
    if (apply(m_members))
        emit membersChanged(serverId);
    if (apply(m_memberDirectory))
        emit memberDirectoryChanged(serverId);
}

void CommunityStore::updateMemberRoles(const QString& serverId, const QString& userId,
                                       const QStringList& roleIds) {
    changeMember(serverId, userId, [&](MemberRecord& m) { m.roleIds = roleIds; });
}

void CommunityStore::updateMemberMute(const QString& serverId, const QString& userId, bool isMuted) {
    changeMember(serverId, userId, [&](MemberRecord& m) { m.isMuted = isMuted; });
}

void CommunityStore::updateMemberTextMute(const QString& serverId, const QString& userId, bool isTextMuted) {
    changeMember(serverId, userId, [&](MemberRecord& m) { m.isTextMuted = isTextMuted; });
}

void CommunityStore::updateMemberTimeout(const QString& serverId, const QString& userId,
                                         const QString& timedOutUntil) {
    changeMember(serverId, userId, [&](MemberRecord& m) { m.timedOutUntil = timedOutUntil; });
}

void CommunityStore::updateMemberMentionsEnabled(const QString& serverId, const QString& userId,
                                                 bool enabled) {
    changeMember(serverId, userId, [&](MemberRecord& m) { m.mentionsEnabled = enabled; });
}

QSet<QString> CommunityStore::serversWithMembers() const {
    QSet<QString> servers;
    // A server found in both maps appears once in the set. Callers loop over this separate set, so
    // the inserts made by changeMember do not disturb their iteration.
    for (auto it = m_members.constBegin(); it != m_members.constEnd(); ++it)
        servers.insert(it.key());
    for (auto it = m_memberDirectory.constBegin(); it != m_memberDirectory.constEnd(); ++it)
        servers.insert(it.key());
    return servers;
}

void CommunityStore::updateMemberStatus(const QString& userId, const QString& status) {
    // Status belongs to the user and not to one server, so it is applied wherever that user is
    // listed.
    for (const QString& serverId : serversWithMembers())
        changeMember(serverId, userId, [&](MemberRecord& m) { m.status = status; });
}

void CommunityStore::updateMemberProfile(const QString& userId, const ProfilePatch& patch) {
    for (const QString& serverId : serversWithMembers()) {
        changeMember(serverId, userId, [&](MemberRecord& m) {
            if (patch.displayName)
                m.displayName = *patch.displayName;
            // A present but null value clears the avatar, while an absent one leaves it alone.
            if (patch.avatarUrl)
                m.avatarUrl = *patch.avatarUrl;
            if (patch.username)
                m.username = *patch.username;
        });
    }
}

void CommunityStore::setActiveChannel(const QString& channelId) {
    // The other two ids are passed back unchanged, so only activeChannelIdChanged can fire.
    setSelection(m_activeServerId, channelId, m_activeTextChannelId);
}

void CommunityStore::setActiveTextChannel(const QString& channelId) {
    setSelection(m_activeServerId, m_activeChannelId, channelId);
}

void CommunityStore::reset() {
    // The keys are copied out first because removeServer empties these maps during the loop. A
    // server can occur in several of them, so the set below makes sure it is removed once.
    const QStringList loaded = m_channels.keys() + m_members.keys() + m_memberDirectory.keys() +
                               m_roles.keys() + m_categories.keys() + m_commands.keys();
    // Clearing the list first means removeServer finds no entry in it, so serversChanged is
    // emitted once and not again for each server.
    m_servers.clear();
    emit serversChanged();
    for (const QString& serverId : QSet<QString>(loaded.begin(), loaded.end()))
        removeServer(serverId);
    // Covers an active server that had no lists loaded and was therefore not visited by the loop.
    setSelection({}, {}, {});
}

} // namespace zephrin
