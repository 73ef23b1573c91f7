/*
 * Builds, ranks and shows the places a user can jump to. quickSwitcherEntries collects candidates
 * from the stores, filterQuickSwitcherEntries scores them against the query, and rebuild turns the
 * result into model rows. m_shown and the rows share one order, so a row number from the view
 * indexes m_shown directly. Store and locale changes rebuild the list while it is open, and
 * activate changes the stores before closing the overlay.
 */
#include "frame/quick_switcher.h"

#include "community/community_store.h"
#include "community/permissions.h"
#include "frame/workspace_store.h"
#include "i18n/i18n.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

QString kindName(QuickSwitcherEntry::Kind kind) {
    switch (kind) {
    case QuickSwitcherEntry::Kind::Server:
        return u"server"_s;
    case QuickSwitcherEntry::Kind::Channel:
        return u"channel"_s;
    case QuickSwitcherEntry::Kind::Conversation:
        // Leaving the switch here lets the final return serve conversations and still gives the
        // function a value on every path.
        break;
    }
    return u"conversation"_s;
}

QuickSwitcherEntry conversationEntry(const ConversationSummary& conversation, const I18n& i18n) {
    QuickSwitcherEntry entry;
    entry.kind = QuickSwitcherEntry::Kind::Conversation;
    entry.id = conversation.id;
    // The conversation's own name wins, then the other members joined as in "Ana, Ben", then a
    // translated placeholder, so the name to search is taken from what the user sees.
    if (!conversation.name.isEmpty())
        entry.name = conversation.name;
    else if (!conversation.otherMemberNames.isEmpty())
        entry.name = conversation.otherMemberNames.join(u", "_s);
    else
        entry.name = i18n.translate(u"quickSwitcher.unknown"_s);
    entry.detail = conversation.isGroup ? i18n.translate(u"quickSwitcher.groupDmDetail"_s,
                                                         {{u"count"_s, conversation.memberCount}})
                                        : i18n.translate(u"quickSwitcher.directDmDetail"_s);
    return entry;
}

} // namespace

QList<QuickSwitcherEntry> quickSwitcherEntries(const CommunityStore& community,
                                               const QList<ConversationSummary>& conversations,
                                               const I18n& i18n) {
    QList<QuickSwitcherEntry> entries;
    for (const ServerRecord& server : community.servers()) {
        QuickSwitcherEntry serverEntry;
        serverEntry.kind = QuickSwitcherEntry::Kind::Server;
        serverEntry.id = server.id;
        serverEntry.name = server.name;
        serverEntry.iconUrl = server.iconUrl;
        entries.append(serverEntry);
        for (const ChannelRecord& channel : community.channels(server.id)) {
            // Hidden channels are dropped before scoring, so no query can bring them up.
            if (!channelVisible(channel))
                continue;
            QuickSwitcherEntry entry;
            entry.kind = QuickSwitcherEntry::Kind::Channel;
            entry.id = channel.id;
            entry.name = channel.name;
            entry.serverId = server.id;
            entry.serverName = server.name;
            entry.channelType = channel.isVoice() ? u"voice"_s : u"text"_s;
            entries.append(entry);
        }
    }
    for (const ConversationSummary& conversation : conversations)
        entries.append(conversationEntry(conversation, i18n));
    return entries;
}

std::optional<int> quickSwitcherScore(const QString& name, const QString& query) {
    const QString lowerName = name.toLower();
    const QString lowerQuery = query.toLower();
    if (lowerName == lowerQuery)
        return 1000;
    if (lowerName.startsWith(lowerQuery))
        return 500;
    const qsizetype position = lowerName.indexOf(lowerQuery);
    if (position < 0)
        return std::nullopt;
    // An earlier match scores higher: "eral" in "general" is at position 3 and gets 197. Past
    // position 200 the score turns negative but still counts as a match.
    return 200 - int(position);
}

QList<QuickSwitcherEntry> filterQuickSwitcherEntries(const QList<QuickSwitcherEntry>& entries,
                                                     const QString& query, int limit) {
    const QString trimmed = query.trimmed();
    // A blank query skips scoring and shows the first entries in their collected order.
    if (trimmed.isEmpty())
        return entries.mid(0, limit);
    // Pointers avoid copying entries during the sort; they stay valid because the input list isn't
    // changed before the chosen ones are copied out.
    QList<std::pair<int, const QuickSwitcherEntry*>> scored;
    for (const QuickSwitcherEntry& entry : entries) {
        // The condition tests whether a score exists, not its value, so a score of 0 is kept.
        if (const auto score = quickSwitcherScore(entry.name, trimmed))
            scored.append({*score, &entry});
    }
    // Stability matters because many entries tie, for example all prefix matches at 500, and they
    // should stay in collected order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QuickSwitcherEntry> shown;
    for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
        shown.append(*scored.at(i).second);
    return shown;
}

QuickSwitcher::QuickSwitcher(Dependencies deps, QObject* parent)
    : KeyedListModel({"kind", "itemId", "name", "detail", "channelType", "iconUrl", "serverId"}, parent)
    , m_deps(deps) {
    // While closed there is nothing to refresh, as show builds the list from the stores' current
    // state.
    const auto rebuildWhileOpen = [this] {
        if (m_open)
            rebuild();
    };
    connect(&deps.community, &CommunityStore::serversChanged, this, rebuildWhileOpen);
    connect(&deps.community, &CommunityStore::channelsChanged, this, rebuildWhileOpen);
    connect(&deps.conversations, &ConversationIndex::changed, this, rebuildWhileOpen);
    connect(&deps.i18n, &I18n::localeChanged, this, rebuildWhileOpen);
}

void QuickSwitcher::toggle() {
    if (m_open)
        close();
    else
        show();
}

void QuickSwitcher::show() {
    if (m_open)
        return;
    m_open = true;
    // Rows are ready before openChanged is emitted, so a view reacting to it finds the list
    // filled.
    rebuild();
    emit openChanged();
}

void QuickSwitcher::close() {
    if (!m_open)
        return;
    // The flag falls before any signal goes out, so a handler that sets the query or changes a
    // store can't refill the list being emptied.
    m_open = false;
    m_query.clear();
    m_shown.clear();
    applyRows({});
    setHighlight(0);
    emit queryChanged();
    emit openChanged();
}

void QuickSwitcher::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // A query set while closed is just stored; the next show filters by it.
    if (!m_open)
        return;
    rebuild();
    // A new query brings a new ranking, so the highlight returns to the best match.
    setHighlight(0);
}

void QuickSwitcher::rebuild() {
    m_shown = filterQuickSwitcherEntries(
        quickSwitcherEntries(m_deps.community, m_deps.conversations.conversations(), m_deps.i18n), m_query);
    QList<Row> rows;
    rows.reserve(m_shown.size());
    for (const QuickSwitcherEntry& e : m_shown) {
        const QString kind = kindName(e.kind);
        // The kind is part of the row key, so a server and a channel sharing an id stay distinct,
        // as in "server:7" and "channel:7". The values must follow the role order given in the
        // constructor.
        rows.append(
            {kind + u':' + e.id,
             {kind, e.id, e.name, e.kind == QuickSwitcherEntry::Kind::Channel ? e.serverName : e.detail,
              e.channelType, e.iconUrl, e.serverId}});
    }
    applyRows(std::move(rows));
    // A shorter list pulls the highlight up to its last row.
    if (m_highlightedIndex >= m_shown.size())
        setHighlight(std::max(0, int(m_shown.size()) - 1));
}

void QuickSwitcher::setHighlight(int row) {
    if (row == m_highlightedIndex)
        return;
    m_highlightedIndex = row;
    emit highlightedIndexChanged();
}

void QuickSwitcher::setHighlightedIndex(int row) {
    // Rows outside the list are ignored, not clamped.
    if (row >= 0 && row < m_shown.size())
        setHighlight(row);
}

void QuickSwitcher::moveHighlight(int delta) {
    const int size = int(m_shown.size());
    if (size == 0)
        return;
    // C++'s remainder can be negative, so size is added and the remainder taken again: with 5
    // rows, going up from 0 gives -1, then 4; going down from 4 gives 0.
    setHighlight(((m_highlightedIndex + delta) % size + size) % size);
}

void QuickSwitcher::activate(int row) {
    if (!m_open || row < 0 || row >= m_shown.size())
        return;
    // The entry is copied because a store change below may trigger rebuild, which replaces m_shown
    // while the entry is still in use.
    const QuickSwitcherEntry entry = m_shown.at(row);
    switch (entry.kind) {
    case QuickSwitcherEntry::Kind::Server:
        m_deps.workspace.setActiveWorkspace(WorkspaceStore::Server);
        m_deps.community.setActiveServer(entry.id);
        emit serverChosen(entry.id);
        break;
    case QuickSwitcherEntry::Kind::Channel:
        m_deps.workspace.setActiveWorkspace(WorkspaceStore::Server);
        m_deps.community.setActiveServer(entry.serverId);
        m_deps.community.setActiveChannel(entry.id);
        emit serverChosen(entry.serverId);
        break;
    case QuickSwitcherEntry::Kind::Conversation:
        m_deps.workspace.setActiveWorkspace(WorkspaceStore::Friends);
        m_deps.workspace.setSelectedConversationId(entry.id);
        break;
    }
    // Closing comes before jumped, so views can move focus without the overlay still being open.
    close();
    emit jumped();
}

} // namespace zephrin
