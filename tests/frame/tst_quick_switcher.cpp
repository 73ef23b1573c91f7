/*
 * Checks the search list that jumps to a server, channel or conversation, from its plain functions
 * up to the model itself. Scoring, filtering and the building of entries are tested as direct
 * calls on small lists. The later tests build a QuickSwitcher over fresh stores, open it, set a
 * query, move the highlight or activate a row, and read the outcome back from the switcher and the
 * stores. A closed switcher has no rows, so opening comes first. The stores are local to each
 * test; only the translations in m_i18n are shared.
 */
#include "community_fixture.h"
#include "frame/quick_switcher.h"
#include "frame/workspace_store.h"
#include "i18n/i18n.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

// Reduces entries to their names, so one comparison checks both which entries came back and in
// what order.
QStringList names(const QList<QuickSwitcherEntry>& entries) {
    QStringList out;
    for (const QuickSwitcherEntry& entry : entries)
        out.append(entry.name);
    return out;
}

// Builds channel entries whose id equals their name. The other fields keep their defaults, which
// is enough because the filter tests look at names alone.
QList<QuickSwitcherEntry> named(const QStringList& names) {
    QList<QuickSwitcherEntry> entries;
    for (const QString& name : names) {
        QuickSwitcherEntry entry;
        entry.kind = QuickSwitcherEntry::Kind::Channel;
        entry.id = name;
        entry.name = name;
        entries.append(entry);
    }
    return entries;
}

} // namespace

class TestQuickSwitcher : public QObject {
    Q_OBJECT

    I18n m_i18n;

private slots:
    // One test compares translated texts such as "Untitled conversation", so the language is fixed
    // before any test runs. Otherwise those texts would depend on the default preference.
    void initTestCase() { m_i18n.setLocalePreference(QStringLiteral("en")); }

    // The rows fix the scale: 1000 for the whole name, 500 for a prefix, and 200 less the position
    // of the match when it lies further in. In "my-gen" the match starts at index 3, which gives
    // 197. A prefix therefore outranks an inner match, and the whole name outranks both.
    void score_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected"); // -1: excluded
        QTest::newRow("equal") << "gen"
                               << "gen" << 1000;
        QTest::newRow("equal ignoring case") << "General"
                                             << "GENERAL" << 1000;
        QTest::newRow("prefix") << "general"
                                << "gen" << 500;
        QTest::newRow("inside") << "my-gen"
                                << "gen" << 197;
        QTest::newRow("inside, upper case name") << "My-Gen"
                                                 << "gen" << 197;
        // The query occurs at index 2 and again at 6. The first one counts, 200 - 2 = 198;
        // searching from the end would give 194.
        QTest::newRow("first occurrence counts") << "a-gen-gen"
                                                 << "gen" << 198;
        QTest::newRow("missing") << "random"
                                 << "gen" << -1;
        // The match starts at index 4, after "Çay ", and ignores the case of the O. Positions
        // count characters of the QString; counting UTF-8 bytes would make Ç two and give 195.
        QTest::newRow("Turkish letters") << "Çay Ocağı"
                                         << "ocağ" << 196;
    }
    void score() {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(int, expected);
        // A name that does not match yields an empty optional, which becomes -1 here so that one
        // int column can hold both outcomes.
        QCOMPARE(quickSwitcherScore(name, query).value_or(-1), expected);
    }

    // "general" and "generic" both score 500 and must stay in the order given, so the ranking has
    // to be stable. In "my-gen" and "oxygen" the match starts at index 3 alike, so their order
    // comes from the input too. "random" has no match and drops out.
    void filterRanksAndKeepsOrderOfTies() {
        const auto entries = named({"my-gen", "general", "random", "gen", "generic", "oxygen"});
        // 1000, then the two prefixes in their original order, then "my-gen" (197) above
        // "oxygen" (196)
        QCOMPARE(names(filterQuickSwitcherEntries(entries, "gen")),
                 QStringList({"gen", "general", "generic", "my-gen", "oxygen"}));
        // the query is trimmed
        QCOMPARE(names(filterQuickSwitcherEntries(entries, "  gen ")).first(), QStringLiteral("gen"));
    }

    // An empty or blank query takes entries as they come. "room" is a prefix of all 45 names, so
    // they tie at 500 and again keep their order; the same 30 rows are expected in the three
    // cases.
    void filterShowsAtMostThirty_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty query") << "";
        QTest::newRow("blank query") << "   ";
        QTest::newRow("matching query") << "room";
    }
    void filterShowsAtMostThirty() {
        QFETCH(QString, query);
        QStringList many;
        for (int i = 0; i < 45; ++i)
            many.append(QStringLiteral("room-%1").arg(i));
        const auto shown = filterQuickSwitcherEntries(named(many), query);
        QCOMPARE(shown.size(), 30);
        // Comparing names as well as the size shows where the cut falls: room-0 to room-29 stay,
        // room-30 to room-44 go.
        QCOMPARE(names(shown), many.mid(0, 30));
    }

    void entriesListServersThenViewableChannelsThenConversations() {
        CommunityStore community;
        community.setServers({server("s1", "Alpha"), server("s2", "Beta")});
        // A channel made without a permission list is visible. With an explicit list,
        // "SendMessages" alone or no permission at all hides c2 and c5, while "Administrator" is
        // enough to show c4.
        community.setChannels("s1", {channel("c1", "general"),
                                     channel("c2", "hidden", ChannelType::Text, {"SendMessages"}),
                                     channel("c3", "lounge", ChannelType::Voice),
                                     channel("c4", "admins", ChannelType::Text, {"Administrator"}),
                                     channel("c5", "no-permissions", ChannelType::Voice, {})});
        community.setChannels("s2", {channel("c6", "news")});
        // These cover where a conversation's name comes from: the other person for a direct one,
        // the group's own title when it has one, else the listed people joined by commas, and a
        // translated fallback when there is neither.
        const QList<ConversationSummary> conversations{
            {"d1", false, {}, {"Ada"}, 2, {}, {}},
            {"g1", true, {}, {"Ada", "Bo"}, 3, {}, {}},
            {"g2", true, "Team", {"Ada"}, 5, {}, {}},
            {"g3", true, {}, {}, 1, {}, {}},
        };
        const auto entries = quickSwitcherEntries(community, conversations, m_i18n);
        QCOMPARE(names(entries), QStringList({"Alpha", "general", "lounge", "admins", "Beta", "news", "Ada",
                                              "Ada, Bo", "Team", "Untitled conversation"}));
        // Index 2 is the lounge: Alpha is 0, general is 1, and the hidden c2 takes no place.
        // Counting on, 5 is news, 6 is Ada and 8 is Team.
        QCOMPARE(entries.at(2).channelType, QStringLiteral("voice"));
        QCOMPARE(entries.at(2).serverName, QStringLiteral("Alpha"));
        QCOMPARE(entries.at(5).serverId, QStringLiteral("s2"));
        QCOMPARE(entries.at(6).detail, QStringLiteral("Direct message"));
        // The 5 comes from the summary's own number, not from the single name listed beside it.
        QCOMPARE(entries.at(8).detail, QStringLiteral("Group with 5 members"));
    }

    // As an exact match "secret" would score 1000 against 500 for "secret-2", so its absence can
    // only come from the permission check and not from ranking.
    void hiddenChannelNeverShowsEvenWhenItMatchesExactly() {
        CommunityStore community;
        community.setServers({server("s1", "Alpha")});
        community.setChannels("s1", {channel("c1", "secret", ChannelType::Text, {"ReadMessageHistory"}),
                                     channel("c2", "secret-2")});
        WorkspaceStore workspace;
        ConversationIndex conversations;
        // The stores are declared before the switcher and so are destroyed after it, which matters
        // because an open switcher follows their changes.
        QuickSwitcher switcher({community, workspace, conversations, m_i18n});
        switcher.show();
        switcher.setQuery("secret");
        QCOMPARE(names(switcher.entries()), QStringList({"secret-2"}));
    }

    void highlightMovesWrapsResetsAndClamps() {
        CommunityStore community;
        community.setServers({server("s1", "Alpha")});
        community.setChannels("s1",
                              {channel("c1", "general"), channel("c2", "gaming"), channel("c3", "news")});
        WorkspaceStore workspace;
        ConversationIndex conversations;
        QuickSwitcher switcher({community, workspace, conversations, m_i18n});
        // The tester stays attached for the whole test and checks the model after its change
        // signals, so rows that change without proper notification fail here even where no line
        // below looks.
        QAbstractItemModelTester tester(&switcher);
        switcher.show();
        // Alpha and its three channels make four rows, with indexes 0 to 3.
        QCOMPARE(switcher.rowCount(), 4);
        QCOMPARE(switcher.highlightedIndex(), 0);

        switcher.moveHighlight(-1);
        QCOMPARE(switcher.highlightedIndex(), 3); // Up from the first row wraps to the last
        switcher.moveHighlight(1);
        QCOMPARE(switcher.highlightedIndex(), 0); // Down from the last wraps to the first
        switcher.setHighlightedIndex(2);          // the pointer
        QCOMPARE(switcher.highlightedIndex(), 2);

        // Only "general" and "gaming" match, so the list drops to two rows and the highlight goes
        // from 2 back to 0.
        switcher.setQuery("g");
        QCOMPARE(switcher.highlightedIndex(), 0); // a new query starts at the top
        switcher.setHighlightedIndex(1);

        // The list shrinks under the highlight: it moves to the last row.
        switcher.setHighlightedIndex(switcher.rowCount() - 1);
        const int before = switcher.rowCount();
        // Nothing is called on the switcher itself: the open list has to follow the store. With
        // "gaming" gone one row remains, and the highlight, which was on 1, must land on 0.
        community.setChannels("s1", {channel("c1", "general")});
        QVERIFY(switcher.rowCount() < before);
        QCOMPARE(switcher.highlightedIndex(), switcher.rowCount() - 1);
    }

    void closingForgetsQueryAndRows() {
        CommunityStore community;
        community.setServers({server("s1", "Alpha")});
        WorkspaceStore workspace;
        ConversationIndex conversations;
        QuickSwitcher switcher({community, workspace, conversations, m_i18n});
        switcher.toggle();
        switcher.setQuery("alp");
        QCOMPARE(switcher.rowCount(), 1);
        // The second toggle closes. The query and rows must go with it, or the next opening would
        // start from an old search.
        switcher.toggle();
        QVERIFY(!switcher.isOpen());
        QCOMPARE(switcher.query(), QString());
        QCOMPARE(switcher.rowCount(), 0);
        switcher.show();
        QCOMPARE(switcher.highlightedIndex(), 0);
        QCOMPARE(switcher.rowCount(), 1);
    }

    // The loaded column holds the ids expected from serverChosen. Picking Beta lands on its first
    // channel, c6. The voice row picks a channel of s1, which is already active, and the signal is
    // still expected. The conversation row expects s1 and c1 to stay as they were, with no signal.
    void openingAnEntry_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("activeServer");
        QTest::addColumn<QString>("activeChannel");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("server") << "Beta"
                                << "server"
                                << "s2"
                                << "c6"
                                << "" << QStringList{"s2"};
        QTest::newRow("text channel") << "memes"
                                      << "server"
                                      << "s2"
                                      << "c7"
                                      << "" << QStringList{"s2"};
        QTest::newRow("voice channel") << "lounge"
                                       << "server"
                                       << "s1"
                                       << "c3"
                                       << "" << QStringList{"s1"};
        QTest::newRow("conversation") << "Ada"
                                      << "friends"
                                      << "s1"
                                      << "c1"
                                      << "d1" << QStringList{};
    }
    void openingAnEntry() {
        QFETCH(QString, query);
        QFETCH(QString, workspace);
        QFETCH(QString, activeServer);
        QFETCH(QString, activeChannel);
        QFETCH(QString, conversation);
        QFETCH(QStringList, loaded);
        CommunityStore community;
        community.setServers({server("s1", "Alpha"), server("s2", "Beta")});
        community.setChannels("s1", {channel("c1", "general"), channel("c3", "lounge", ChannelType::Voice)});
        community.setChannels("s2", {channel("c6", "news"), channel("c7", "memes")});
        // This also makes c1, the first channel of s1, active; the conversation row relies on
        // that.
        community.setActiveServer("s1");
        WorkspaceStore workspaceStore;
        workspaceStore.setActiveWorkspace(WorkspaceStore::Friends);
        // The starting workspace is the opposite of the expected one, so the comparison below
        // passes only if the activation really switched it.
        if (conversation.isEmpty())
            workspaceStore.setSelectedConversationId("other");
        else
            workspaceStore.setActiveWorkspace(WorkspaceStore::Server);
        ConversationIndex conversations;
        conversations.setConversations({{"d1", false, {}, {"Ada"}, 2, {}, {}}});
        QuickSwitcher switcher({community, workspaceStore, conversations, m_i18n});
        QSignalSpy chosen(&switcher, &QuickSwitcher::serverChosen);

        switcher.show();
        switcher.setQuery(query);
        switcher.activateHighlighted();

        QCOMPARE(workspaceStore.activeWorkspace(), workspace);
        QCOMPARE(community.activeServerId(), activeServer);
        QCOMPARE(community.activeChannelId(), activeChannel);
        if (!conversation.isEmpty())
            QCOMPARE(workspaceStore.selectedConversationId(), conversation);
        // Collecting the ids of every emission lets one comparison catch a missing, wrong or
        // doubled signal.
        QStringList chosenIds;
        for (const auto& args : chosen)
            chosenIds.append(args.at(0).toString());
        QCOMPARE(chosenIds, loaded);
        QVERIFY(!switcher.isOpen());
    }

    void activatingWithNoRowsDoesNothing() {
        CommunityStore community;
        WorkspaceStore workspace;
        ConversationIndex conversations;
        QuickSwitcher switcher({community, workspace, conversations, m_i18n});
        switcher.show();
        switcher.setQuery("nothing");
        // With zero rows there is nothing to wrap around; a remainder taken by the row count would
        // divide by zero here.
        switcher.moveHighlight(1);
        switcher.activateHighlighted();
        // The switcher stays open so that the user can correct the query, and the workspace keeps
        // its starting value.
        QVERIFY(switcher.isOpen());
        QCOMPARE(workspace.activeWorkspace(), WorkspaceStore::Server);
    }
};

QTEST_GUILESS_MAIN(TestQuickSwitcher)
#include "tst_quick_switcher.moc"
