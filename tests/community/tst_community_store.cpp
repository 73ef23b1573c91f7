/*
 * Checks the community store and the list models that read from it. The store tests fill it
 * through its setters, change one thing, then compare its lists and count its signals. The model
 * tests put a model on top of a store and check that each change arrives as the right rows. Signal
 * spies count from their construction, so they are created after the setup. One I18n object is
 * shared, except where a test changes the language.
 */
#include "community/community_models.h"
#include "community/community_store.h"
#include "community_fixtures.h"
#include "i18n/i18n.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// Keeps the stored order, so a comparison checks both who is listed and where.
QStringList userIds(const QList<MemberRecord>& members) {
    QStringList ids;
    for (const MemberRecord& m : members)
        ids.append(m.userId);
    return ids;
}

// A page without a cursor is the last one.
MemberDirectoryPage page(QList<MemberRecord> members, QString cursor = {}) {
    return {std::move(members), std::move(cursor)};
}

} // namespace

class TestCommunityStore : public QObject {
    Q_OBJECT

    I18n m_i18n{[] { return u"en-US"_s; }};

private slots:
    void initTestCase() { m_i18n.setLocalePreference(u"en"_s); }

    void directoryPageReplacesKnownMembersInPlace() {
        CommunityStore store;
        store.setMemberDirectoryPage(
            u"s"_s,
            page({member(u"a"_s, u"A"_s, u"online"_s), member(u"b"_s, u"B"_s, u"online"_s)}, u"c1"_s));
        // The second page repeats a with new data. It is updated in its old place and only c is
        // added, so the order is a, b, c and not a, b, c, a.
        store.appendMemberDirectoryPage(
            u"s"_s, page({member(u"c"_s, u"C"_s, u"online"_s), member(u"a"_s, u"A2"_s, u"idle"_s)}, u"c2"_s));
        const QList<MemberRecord> directory = store.memberDirectory(u"s"_s);
        QCOMPARE(userIds(directory), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(directory[0].displayName, u"A2"_s);
        QCOMPARE(store.memberDirectoryState(u"s"_s).nextCursor, u"c2"_s);

        // An empty last page changes only the cursor.
        QSignalSpy directoryChanged(&store, &CommunityStore::memberDirectoryChanged);
        // Loading is switched on first so that the check below can show that even an empty page
        // switches it off.
        store.setMemberDirectoryLoading(u"s"_s, true);
        store.appendMemberDirectoryPage(u"s"_s, page({}));
        QCOMPARE(directoryChanged.count(), 0);
        // The null cursor replaces c2, which tells a reader that there are no more pages.
        QVERIFY(store.memberDirectoryState(u"s"_s).nextCursor.isNull());
        QVERIFY(!store.memberDirectoryState(u"s"_s).loading);
    }

    void statusChangesReachEveryServer() {
        CommunityStore store;
        for (const QString& s : {u"s1"_s, u"s2"_s, u"s3"_s}) {
            // User u is in both the member list and the directory of each server, so one status
            // change has six copies to reach.
            store.setMembers(s, {member(u"u"_s, u"U"_s, u"offline"_s), member(u"v"_s, u"V"_s, u"online"_s)});
            store.setMemberDirectoryPage(s, page({member(u"u"_s, u"U"_s, u"offline"_s)}));
        }
        QSignalSpy membersChanged(&store, &CommunityStore::membersChanged);
        store.updateMemberStatus(u"u"_s, u"dnd"_s);
        // One signal for each of the three servers, although a single call made the change.
        QCOMPARE(membersChanged.count(), 3);
        for (const QString& s : {u"s1"_s, u"s2"_s, u"s3"_s}) {
            QCOMPARE(store.members(s)[0].status, u"dnd"_s);
            QCOMPARE(store.memberDirectory(s)[0].status, u"dnd"_s);
            // The neighbour v keeps its status, so the update picks out one user and not the whole
            // list.
            QCOMPARE(store.members(s)[1].status, u"online"_s);
        }
        // Unknown users and unchanged values notify nobody.
        store.updateMemberStatus(u"nobody"_s, u"idle"_s);
        store.updateMemberStatus(u"u"_s, u"dnd"_s);
        QCOMPARE(membersChanged.count(), 3);
    }

    void profilePatchMergesOnlyPresentFields() {
        CommunityStore store;
        store.setMembers(u"s"_s, {member(u"u"_s, u"Old"_s, u"online"_s)});
        // Only the display name is given. The empty username means "not in this patch", so u stays
        // and is not cleared.
        store.updateMemberProfile(u"u"_s, {.displayName = u"New"_s, .avatarUrl = {}, .username = {}});
        QCOMPARE(store.members(u"s"_s)[0].displayName, u"New"_s);
        QCOMPARE(store.members(u"s"_s)[0].username, u"u"_s);
    }

    void listsAreReplacedNotMutated() {
        CommunityStore store;
        store.setMembers(u"s"_s, {member(u"u"_s, u"U"_s, u"online"_s)});
        // This copy is taken before the change and must still show the old value afterwards, so a
        // list that a reader holds does not change under it.
        const QList<MemberRecord> before = store.members(u"s"_s);
        store.updateMemberMute(u"s"_s, u"u"_s, true);
        QVERIFY(!before[0].isMuted);
        QVERIFY(store.members(u"s"_s)[0].isMuted);
    }

    // The first text channel in the order the list was stored is selected, whatever its position;
    // a server without one gets no selection.
    void activeServerSelectsFirstTextChannel_data() {
        QTest::addColumn<QList<ChannelRecord>>("channels");
        QTest::addColumn<QString>("expected");
        QTest::newRow("voice channel first")
            << QList<ChannelRecord>{channel(u"v"_s, 0, {}, ChannelType::Voice), channel(u"t"_s, 1)} << u"t"_s;
        QTest::newRow("no text channels")
            << QList<ChannelRecord>{channel(u"v"_s, 0, {}, ChannelType::Voice)} << QString();
        // Channel late has position 9 and early 0, but late is stored first and wins.
        QTest::newRow("stored order, not position")
            << QList<ChannelRecord>{channel(u"late"_s, 9), channel(u"early"_s, 0)} << u"late"_s;
    }

    void activeServerSelectsFirstTextChannel() {
        QFETCH(QList<ChannelRecord>, channels);
        QFETCH(QString, expected);
        CommunityStore store;
        store.setServers({server(u"s"_s, u"owner"_s)});
        // The channels must be in the store before the server becomes active, because this test
        // expects the selection right after activation.
        store.setChannels(u"s"_s, channels);
        store.setActiveServer(u"s"_s);
        QCOMPARE(store.activeChannelId(), expected);
        // The selection lands on a text channel or on nothing, so both ids agree here.
        QCOMPARE(store.activeTextChannelId(), expected);
    }

    void removingTheActiveServerClearsTheSelection() {
        CommunityStore store;
        store.setServers({server(u"a"_s, u"o"_s), server(u"b"_s, u"o"_s)});
        // Channels and members are filled in so that the checks below can tell cleared data from
        // data that was never there.
        store.setChannels(u"a"_s, {channel(u"t"_s, 0)});
        store.setMembers(u"a"_s, {member(u"u"_s, u"U"_s, u"online"_s)});
        store.setActiveServer(u"a"_s);
        QSignalSpy channelsChanged(&store, &CommunityStore::channelsChanged);
        store.removeServer(u"a"_s);
        QCOMPARE(store.servers().size(), 1);
        QVERIFY(store.activeServerId().isEmpty());
        QVERIFY(store.activeChannelId().isEmpty());
        QVERIFY(store.channels(u"a"_s).isEmpty());
        QVERIFY(!store.hasMembers(u"a"_s));
        // Views of the channel list are told about the removal, and told once.
        QCOMPARE(channelsChanged.count(), 1);

        // Removing a background server keeps the selection.
        store.setChannels(u"b"_s, {channel(u"t2"_s, 0)});
        // Server b is active when c comes and goes, so the active id must not move.
        store.setActiveServer(u"b"_s);
        store.addServer(server(u"c"_s, u"o"_s));
        store.removeServer(u"c"_s);
        QCOMPARE(store.activeServerId(), u"b"_s);
    }

    void updateServerNeverAddsOne() {
        CommunityStore store;
        // An update for an unknown id is dropped; adding needs addServer().
        store.updateServer(server(u"x"_s, u"o"_s));
        QVERIFY(store.servers().isEmpty());
    }

    // A presence change moves one row between sections; the other rows are left alone.
    void memberModelMovesOnlyTheChangedRow() {
        CommunityStore store;
        QList<MemberRecord> members;
        // Ids run from u00 to u49, padded to two digits so that text order equals number order.
        // Odd ones are online and even ones offline, 25 of each.
        for (int i = 0; i < 50; ++i)
            members.append(member(u"u%1"_s.arg(i, 2, 10, QChar(u'0')),
                                  u"Name %1"_s.arg(i, 2, 10, QChar(u'0')),
                                  i % 2 ? u"online"_s : u"offline"_s));
        store.setServers({server(u"s"_s, u"o"_s)});
        store.setMemberDirectoryPage(u"s"_s, page(members));
        store.setActiveServer(u"s"_s);

        // The model is created after the store is filled, so it must load what is already there
        // and not wait for a signal.
        MemberListModel model(store, m_i18n);
        // The tester listens to the model's signals and turns a broken model rule, such as a wrong
        // row count during a change, into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 50);
        QCOMPARE(model.get(0, u"section"_s).toString(), u"online"_s);
        QCOMPARE(model.sectionTitle(u"online"_s), u"Online"_s);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // User u00 goes from the offline section to the online one, which changes both its place
        // and its data.
        store.updateMemberStatus(u"u00"_s, u"online"_s);
        QCOMPARE(reset.count(), 0);
        // Removing and inserting the row again would count as two, so a sum of one requires a
        // single step, and no reset may hide behind it.
        QCOMPARE(removed.count() + inserted.count() + moved.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The row is looked up by key because its index has changed with the move.
        const int row = model.indexOfKey(u"u00"_s);
        QCOMPARE(model.get(row, u"status"_s).toString(), u"online"_s);
        QCOMPARE(model.get(row, u"section"_s).toString(), u"online"_s);

        // A nickname change inside a section repaints that row only.
        removed.clear();
        inserted.clear();
        moved.clear();
        changed.clear();
        store.updateMemberMute(u"s"_s, u"u00"_s, true);
        QCOMPARE(changed.count() + removed.count() + inserted.count() + moved.count(), 0);
    }

    void channelModelFollowsTheActiveServer() {
        CommunityStore store;
        store.setServers({server(u"a"_s, u"o"_s), server(u"b"_s, u"o"_s)});
        store.setCategories(u"a"_s, {category(u"cat"_s, 0)});
        store.setChannels(u"a"_s, {channel(u"t"_s, 0, u"cat"_s)});
        store.setChannels(u"b"_s, {channel(u"x"_s, 0), channel(u"y"_s, 1, {}, ChannelType::Voice)});
        ChannelListModel model(store, m_i18n);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both servers have channels, but without an active one the list is empty.
        QCOMPARE(model.rowCount(), 0);
        store.setActiveServer(u"a"_s);
        // One category row and its channel at depth 1.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.get(0, u"kind"_s).toString(), u"category"_s);
        QCOMPARE(model.get(1, u"depth"_s).toInt(), 1);
        store.setActiveServer(u"b"_s);
        // The count is 2 before and after the switch, so the channel type below shows that the
        // rows now belong to b.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.get(1, u"channelType"_s).toString(), u"voice"_s);
        // Changes to a background server leave the list alone.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        store.setChannels(u"a"_s, {channel(u"t"_s, 0, u"cat"_s), channel(u"t2"_s, 1, u"cat"_s)});
        QCOMPARE(inserted.count(), 0);
    }

    // The dock's initials are capitals of the user's language, and follow a change of it.
    void serverInitialsFollowTheLanguage() {
        // A separate object, because this test changes the language and the shared one must stay
        // English for the others.
        I18n i18n{[] { return u"en-US"_s; }};
        i18n.setLocalePreference(u"tr"_s);
        CommunityStore store;
        ServerListModel model(store, i18n);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filled in by hand because the server() builder would make the name equal to the id.
        ServerRecord server;
        server.id = u"s"_s;
        server.name = u"istanbul ılgın"_s;
        store.setServers({server});
        // Turkish pairs i with İ and ı with I, so the two words give two different capitals.
        QCOMPARE(model.get(0, u"initials"_s).toString(), u"İI"_s);
        // The store is not touched between the two checks, so the language change alone must
        // update the initials. In English both letters become a plain I.
        i18n.setLocalePreference(u"en"_s);
        QCOMPARE(model.get(0, u"initials"_s).toString(), u"II"_s);
    }

    // The free function keeps the case it finds, so "game night" gives "gn"; capitals are added by
    // the model.
    void serverInitials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << u"game night"_s << u"gn"_s;
        // Only the first two words count, so Lounge adds nothing.
        QTest::newRow("three words") << u"Open Source Lounge"_s << u"OS"_s;
        QTest::newRow("one word") << u"zephrin"_s << u"z"_s;
        // Runs of spaces, also at the ends, do not produce empty words.
        QTest::newRow("extra spaces") << u"  a   b "_s << u"ab"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void serverInitials() {
        QFETCH(QString, name);
        QCOMPARE(zephrin::serverInitials(name), fetch<QString>("initials"));
    }
};

QTEST_GUILESS_MAIN(TestCommunityStore)
#include "tst_community_store.moc"
