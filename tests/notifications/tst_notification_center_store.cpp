/*
 * Drives a notification store through its public methods and compares its entry list, unread
 * total, per-channel tag counts and badge texts after each step. Entries come from small builders,
 * and a test that needs a store makes its own, so no state passes between tests. The list and the
 * counts are separate inputs: a snapshot can state more unread notifications than the list holds,
 * and reading an entry must then adjust the stated total, not recount the list. The last tests
 * cover the free functions that turn JSON answers into counts and counts into badge text, with
 * malformed values among the input.
 */
#include "core/badge_text.h"
#include "notifications/notification_center_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;

namespace {

// Times are passed as text so a case can also give one that does not parse. The default kind is a
// mention, the kind whose reading lowers a channel's tag count, so tests about other kinds must
// name theirs.
Notification entry(const QString& id, bool read, const QString& createdAt, const QString& channelId = {},
                   Notification::Kind kind = Notification::Kind::ChannelTag) {
    Notification n;
    n.id = id;
    n.kind = kind;
    n.isRead = read;
    n.createdAt = createdAt;
    n.channelId = channelId;
    return n;
}

// Keeps the store's own order, so one comparison checks sorting, missing entries and duplicates
// together.
QStringList ids(const NotificationCenterStore& store) {
    QStringList list;
    for (const Notification& n : store.notifications())
        list.append(n.id);
    return list;
}

// The brackets let a bare value through, since a JSON document is read here as an array: `7`
// becomes `[7]`, and its first element is the number 7.
QJsonValue parse(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]");
    return document.array().first();
}

} // namespace

// Qt Test runs each private slot as a test and fills the rows of `name` from `name_data`, so the
// two names must stay in step.
class TestNotificationCenterStore : public QObject {
    Q_OBJECT

private slots:
    // One upsert after a starting list of one entry "a" (unread or read), or into an empty list.
    void upsertKeepsTheUnreadTotal_data() {
        QTest::addColumn<bool>("startWithEntry");
        // Has no effect in rows where startWithEntry is false, as no first entry is stored then.
        QTest::addColumn<bool>("startRead");
        QTest::addColumn<bool>("upsertRead");
        QTest::addColumn<int>("expectedUnread");
        QTest::newRow("new unread") << false << false << false << 1;
        QTest::newRow("new read") << false << false << true << 0;
        QTest::newRow("read becomes unread") << true << true << false << 1;
        QTest::newRow("unread becomes read") << true << false << true << 0;
        QTest::newRow("unread stays unread") << true << false << false << 1;
        QTest::newRow("read stays read") << true << true << true << 0;
    }
    void upsertKeepsTheUnreadTotal() {
        QFETCH(bool, startWithEntry);
        QFETCH(bool, startRead);
        QFETCH(bool, upsertRead);
        QFETCH(int, expectedUnread);
        NotificationCenterStore store;
        if (startWithEntry)
            store.setNotifications({entry("a", startRead, "2026-01-01T10:00:00Z")});
        store.upsertNotification(entry("a", upsertRead, "2026-01-01T10:00:00Z"));
        QCOMPARE(store.unreadCount(), expectedUnread);
        // The id decides identity: an upsert of a known id replaces the entry, so the list still
        // holds one "a".
        QCOMPARE(ids(store), QStringList{"a"});
        // The same upsert again changes nothing.
        store.upsertNotification(entry("a", upsertRead, "2026-01-01T10:00:00Z"));
        QCOMPARE(store.unreadCount(), expectedUnread);
        QCOMPARE(store.notifications().size(), 1);
    }

    void listsStayNewestFirst() {
        NotificationCenterStore store;
        // Order must come from parsed times. Compared as plain text, "not a time" would sort above
        // every date and come first; here the unreadable time goes last. The half second in "new"
        // checks that times with and without fractions mix.
        store.setNotifications({entry("old", true, "2026-01-01T08:00:00Z"), entry("bad", true, "not a time"),
                                entry("new", false, "2026-01-01T12:00:00.500Z")});
        QCOMPARE(ids(store), (QStringList{"new", "old", "bad"}));
        QCOMPARE(store.unreadCount(), 1);
        QVERIFY(store.hydrated());
        store.upsertNotification(entry("mid", false, "2026-01-01T10:00:00Z"));
        QCOMPARE(ids(store), (QStringList{"new", "mid", "old", "bad"}));
        // A changed time moves the entry.
        store.upsertNotification(entry("old", true, "2026-01-02T00:00:00Z"));
        QCOMPARE(ids(store), (QStringList{"old", "new", "mid", "bad"}));
    }

    void markingAChannelReadReadsItsEntriesAndDropsItsTagCount() {
        NotificationCenterStore store;
        // The tag count of 5 for c1 is deliberately higher than its unread entries in the list, so
        // reaching 0 shows that the count is dropped whole, not lowered once per entry.
        store.applyCenterSnapshot({entry("1", false, "2026-01-01T10:00:01Z", "c1"),
                                   entry("2", false, "2026-01-01T10:00:02Z", "c1", Notification::Kind::Reply),
                                   entry("3", false, "2026-01-01T10:00:03Z", "c1"),
                                   entry("4", true, "2026-01-01T10:00:04Z", "c1"),
                                   entry("5", false, "2026-01-01T10:00:05Z", "c2")},
                                  {{"c1", 5}, {"c2", 1}}, 4);
        store.markChannelNotificationsAsRead("c1");
        for (const Notification& n : store.notifications())
            QCOMPARE(n.isRead, n.channelId == "c1" || n.id == "4");
        // A missing channel also answers 0, so the next check on the key itself is what proves the
        // count was removed.
        QCOMPARE(store.channelTagCount("c1"), 0);
        QVERIFY(!store.channelTagCounts().contains("c1"));
        QCOMPARE(store.channelTagCount("c2"), 1);
        // Three unread entries of c1 were read: 4 - 3 = 1. Entry "4" was already read and must not
        // be subtracted again.
        QCOMPARE(store.unreadCount(), 1);
    }

    // Tag counts count unread mentions: reading a reply leaves its channel's count alone.
    void markingOneReadLowersTheTagCountOnlyForAMention_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expectedTagCount");
        QTest::newRow("mention") << int(Notification::Kind::ChannelTag) << 1;
        QTest::newRow("reply") << int(Notification::Kind::Reply) << 2;
        QTest::newRow("reaction") << int(Notification::Kind::Reaction) << 2;
    }
    void markingOneReadLowersTheTagCountOnlyForAMention() {
        QFETCH(int, kind);
        QFETCH(int, expectedTagCount);
        NotificationCenterStore store;
        // A fixed clock makes the readAt stamp predictable; it is set before the entry is marked
        // read.
        store.setClock([] { return QDateTime::fromString("2026-03-01T09:00:00Z", Qt::ISODate); });
        // The total says 3 while the list holds one entry. Reading it must give 3 - 1 = 2; a
        // recount of the list would give 0.
        store.applyCenterSnapshot({entry("a", false, "2026-01-01T10:00:00Z", "c1", Notification::Kind(kind))},
                                  {{"c1", 2}}, 3);
        store.markNotificationAsRead("a");
        QCOMPARE(store.channelTagCount("c1"), expectedTagCount);
        QCOMPARE(store.unreadCount(), 2);
        QVERIFY(store.notifications().first().isRead);
        QCOMPARE(store.notifications().first().readAt, QStringLiteral("2026-03-01T09:00:00.000Z"));
        // Already read: nothing changes a second time.
        store.markNotificationAsRead("a");
        QCOMPARE(store.unreadCount(), 2);
        QCOMPARE(store.channelTagCount("c1"), expectedTagCount);
    }

    void countsNeverGoBelowZero() {
        NotificationCenterStore store;
        store.setUnreadCount(-4);
        QCOMPARE(store.unreadCount(), 0);
        // The entry is unread although the stated total is 0, so marking it read would take the
        // total to -1 without a lower bound.
        store.applyCenterSnapshot({entry("a", false, "2026-01-01T10:00:00Z", "c1")}, {{"c1", 1}}, 0);
        store.markNotificationAsRead("a");
        QCOMPARE(store.unreadCount(), 0);
        // Marking the mention read already used up the single count of c1. Taking off five more
        // must leave neither a negative number nor a key.
        store.decrementChannelTagCount("c1", 5);
        QVERIFY(store.channelTagCounts().isEmpty());
        // A negative step on an unknown channel must not create a key for it.
        store.incrementChannelTagCount("c2", -3);
        QVERIFY(store.channelTagCounts().isEmpty());
        store.incrementChannelTagCount("c2");
        store.incrementChannelTagCount("c2", 2);
        QCOMPARE(store.channelTagCount("c2"), 3);
        // Replaces the whole map, so c2 with its 3 is gone, and counts of zero or less are not
        // kept.
        store.setChannelTagCounts({{"c3", 0}, {"c4", -1}, {"c5", 7}});
        QCOMPARE(store.channelTagCounts(), (QHash<QString, int>{{"c5", 7}}));
    }

    void markAllAndConversation() {
        NotificationCenterStore store;
        Notification talk = entry("t1", false, "2026-01-01T10:00:01Z");
        talk.conversationId = "conv";
        Notification talk2 = entry("t2", false, "2026-01-01T10:00:02Z");
        talk2.conversationId = "conv";
        store.applyCenterSnapshot({talk, talk2, entry("m", false, "2026-01-01T10:00:03Z", "c1")}, {{"c1", 1}},
                                  3);
        // The snapshot carries no conversation counts; the 2 comes from the unread entries that
        // bear this conversationId.
        QCOMPARE(store.conversationUnreadCount("conv"), 2);
        store.markConversationNotificationsAsRead("conv");
        QCOMPARE(store.unreadCount(), 1);
        QCOMPARE(store.conversationUnreadCount("conv"), 0);
        // Reading a conversation leaves the channel mention alone: the total falls from 3 to 1 and
        // c1 keeps its tag.
        QCOMPARE(store.channelTagCount("c1"), 1);
        store.markAllNotificationsAsRead();
        QCOMPARE(store.unreadCount(), 0);
        QVERIFY(store.channelTagCounts().isEmpty());
        for (const Notification& n : store.notifications())
            QVERIFY(n.isRead);
    }

    void resetEmptiesAndForgetsHydration() {
        NotificationCenterStore store;
        // The spy must be attached before the snapshot to see both changes: one when the counts
        // arrive, one on reset.
        QSignalSpy hydrated(&store, &NotificationCenterStore::hydratedChanged);
        store.applyCountsSnapshot(3, {{"c1", 2}});
        QVERIFY(store.hydrated());
        store.reset();
        QVERIFY(!store.hydrated());
        QCOMPARE(store.unreadCount(), 0);
        QVERIFY(store.channelTagCounts().isEmpty());
        QCOMPARE(hydrated.count(), 2);
    }

    void tagCountShapes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap one{{"c1", 2}};
        QTest::newRow("list") << QByteArray(R"([{"channelId":"c1","count":2}])") << one;
        QTest::newRow("object with a list")
            << QByteArray(R"({"channelTagCounts":[{"channelId":"c1","count":2}]})") << one;
        QTest::newRow("object with a map") << QByteArray(R"({"channelTagCounts":{"c1":2}})") << one;
        QTest::newRow("map") << QByteArray(R"({"c1":2})") << one;
        // Bad items are skipped one by one, without rejecting the list: a non-text or missing
        // channelId, an item that is no object, a count given as text, and counts of zero or less.
        // Only c1 remains.
        QTest::newRow("list with junk")
            << QByteArray(R"([{"channelId":"c1","count":2},{"channelId":3,"count":1},{"count":4},"x",
                             {"channelId":"c2","count":"5"},{"channelId":"c3","count":0},{"channelId":"c4","count":-2}])")
            << one;
        QTest::newRow("map with junk")
            << QByteArray(R"({"c1":2,"c2":"3","c3":0,"c4":-1,"c5":null,"c6":[1]})") << one;
        QTest::newRow("object with junk inside")
            << QByteArray(R"({"channelTagCounts":"many"})") << QVariantMap();
        QTest::newRow("number") << QByteArray("7") << QVariantMap();
        QTest::newRow("string") << QByteArray(R"("c1")") << QVariantMap();
        QTest::newRow("null") << QByteArray("null") << QVariantMap();
    }
    void tagCountShapes() {
        QFETCH(QByteArray, json);
        QFETCH(QVariantMap, expected);
        // Copied into the map type of the expected column so the two can be compared directly.
        QVariantMap counts;
        const QHash<QString, int> parsed = channelTagCountsFrom(parse(json));
        for (auto it = parsed.begin(); it != parsed.end(); ++it)
            counts.insert(it.key(), it.value());
        QCOMPARE(counts, expected);
    }

    void unreadCountAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("4") << 4;
        QTest::newRow("negative") << QByteArray("-2") << 0;
        QTest::newRow("text") << QByteArray(R"("4")") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        // 1e30 does not fit an int, so the answer is held at the largest int instead of being
        // converted out of range.
        QTest::newRow("huge") << QByteArray("1e30") << INT_MAX;
    }
    void unreadCountAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        QCOMPARE(unreadCountFrom(parse(json)), expected);
    }

    void badgeTexts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        // 99 is the last count shown exactly; from 100 on the text stays the same.
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("120") << 120 << QStringLiteral("99+");
    }
    void badgeTexts() {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(badgeText(count), expected);
        // The same count goes through the store as unread total and as channel count, so all three
        // ways to a badge must agree, also for 0, where the badge is empty.
        NotificationCenterStore store;
        store.setUnreadCount(count);
        store.setChannelTagCount("c1", count);
        QCOMPARE(store.badge(), expected);
        QCOMPARE(store.channelTagBadge("c1"), expected);
    }
};

QTEST_GUILESS_MAIN(TestNotificationCenterStore)
#include "tst_notification_center_store.moc"
