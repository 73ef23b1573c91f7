/*
 * Feeds messages, read states, members and roles into the stores behind a MessageListModel and
 * checks its rows and the signals it sends. Apart from the channel, nothing is set on the model
 * itself: a test changes a store, and the model has to follow with inserted, removed or changed
 * rows. Fixture wires the stores to the model for the user `me` in the channel `general`. Signal
 * spies are created after the first messages are in, so they count only the change under test.
 */
#include "community/community_store.h"
#include "community/unread_store.h"
#include "i18n/i18n.h"
#include "message_fixtures.h"
#include "messaging/message_list_model.h"
#include "messaging/message_lists.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

const QString kGeneral = QStringLiteral("general");
const QString kMe = QStringLiteral("me");

// The order of the members matters: the model refers to the stores and the tester to the model, so
// each is built after what it uses and destroyed before it.
struct Fixture {
    MessageLists lists;
    UnreadStore unread;
    CommunityStore community;
    I18n i18n{[] { return QStringLiteral("en-US"); }};
    MessageListModel model{{lists, unread, community, i18n, [] { return kMe; }}};
    // Watches the model for as long as the fixture lives, so a row signal that breaks the item
    // model contract fails the test that caused it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture() {
        // Texts such as `Deleted message` are compared below, so the language is pinned to
        // English.
        i18n.setLocalePreference(QStringLiteral("en"));
        ServerRecord server;
        server.id = "server";
        // Members and roles are stored per server; the tests that add them use this same id, which
        // is the active one.
        community.setServers({server});
        community.setActiveServer("server");
        model.setChannelId(kGeneral);
    }

    QVariant value(int row, MessageListModel::Role role) const { return model.data(model.index(row), role); }

    void setReadState(const QString& firstUnreadId, const QString& firstUnreadAt) {
        // The count stays 1 even in rows that expect no unread message or two of them, so the
        // marks have to come from the id and the time.
        unread.applySnapshot(QJsonObject{{"channelId", kGeneral},
                                         {"unreadCount", 1},
                                         {"firstUnreadMessageId", firstUnreadId},
                                         {"firstUnreadAt", firstUnreadAt}});
    }
};

} // namespace

class TestMessageListModel : public QObject {
    Q_OBJECT

private slots:
    void liveChangesArriveAsRowChangesNotResets() {
        Fixture f;
        f.lists.setMessages(kGeneral, messages({"a", "b"}), false, "a");
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        f.lists.appendMessage(kGeneral, message("c", "kerem", 10));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 is the first inserted row: `c` lands at 2, behind `a` and `b`.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        f.lists.prependMessages(kGeneral, messages({"x", "y"}), false, "x");
        QCOMPARE(inserted.size(), 2);
        // Arguments 1 and 2 are the first and last row: `x` and `y` arrive as one insertion of
        // rows 0 to 1, not as two.
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        QCOMPARE(inserted.last().at(2).toInt(), 1);
        f.lists.deleteMessage(kGeneral, "a");
        QCOMPARE(removed.size(), 1);
        // Another channel's message is not this model's row.
        f.lists.appendMessage("other", message("o", "kerem", 0, "other"));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(reset.size(), 0);
        // Two messages at the start, one appended, two prepended and one deleted: 2 + 1 + 2 - 1 =
        // 4.
        QCOMPARE(f.model.count(), 4);
    }

    void groupsByAuthorWithinFiveMinutes_data() {
        QTest::addColumn<QString>("secondAuthor");
        QTest::addColumn<qint64>("gapSeconds");
        QTest::addColumn<bool>("secondShowsHeader");
        // The limit is inclusive: at 300 seconds the message still joins the group, at 301 it
        // starts a new one.
        QTest::newRow("same author, 300 s") << "ayla" << qint64(300) << false;
        QTest::newRow("same author, 301 s") << "ayla" << qint64(301) << true;
        QTest::newRow("other author, 1 s") << "kerem" << qint64(1) << true;
    }
    void groupsByAuthorWithinFiveMinutes() {
        QFETCH(QString, secondAuthor);
        QFETCH(qint64, gapSeconds);
        QFETCH(bool, secondShowsHeader);
        Fixture f;
        f.lists.setMessages(kGeneral, {message("a", "ayla", 0), message("b", secondAuthor, gapSeconds)},
                            false, "a");
        QVERIFY(f.model.showsHeader(0));
        QCOMPARE(f.model.showsHeader(1), secondShowsHeader);
    }

    void removingARowRegroupsItsFollower() {
        Fixture f;
        f.lists.setMessages(kGeneral,
                            {message("a", "ayla", 0), message("b", "kerem", 10), message("c", "ayla", 20)},
                            false, "a");
        // Ayla wrote rows 0 and 2, but row 1 by kerem lies between them, so row 2 starts a group.
        QVERIFY(f.model.showsHeader(2));
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.lists.deleteMessage(kGeneral, "b");
        QVERIFY(!f.model.showsHeader(1));
        QVERIFY(!changed.isEmpty());
        // Message `c` itself did not change, but its header depends on the row above. The signal
        // has to name it by its new row, 1, once `b` is gone.
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    }

    // Rows: authors and times; the read state; the expected unread flags and dividers.
    void marksUnreadAndDrawsDividers_data() {
        QTest::addColumn<QStringList>("authors");
        QTest::addColumn<QString>("firstUnreadId");
        QTest::addColumn<qint64>("firstUnreadAtSeconds"); // -1: unknown
        QTest::addColumn<qint64>("joinedAtSeconds");      // -1: unknown
        QTest::addColumn<QString>("unread");              // one letter per row: u or -
        QTest::addColumn<QString>("dividers");            // one letter per row: d or -
        // With an id and no time only the named message is unread; the later m2 has nothing to be
        // compared with.
        QTest::newRow("from the first unread id")
            << QStringList{"ayla", "kerem", "ayla"} << "m1" << qint64(-1) << qint64(-1) << "-u-"
            << "-d-";
        // Message i is sent at second i. m0 was sent at exactly the first unread time and stays
        // read, so only later messages count. m1 and m2 form one run with one divider.
        QTest::newRow("after the first unread time")
            << QStringList{"ayla", "kerem", "ayla"} << "" << qint64(0) << qint64(-1) << "-uu"
            << "-d-";
        // All three come after -10, but m1 is the user's own and not unread. It ends the first
        // run, so m2 opens a second one with its own divider.
        QTest::newRow("own message splits the run")
            << QStringList{"ayla", "me", "kerem"} << "" << qint64(-10) << qint64(-1) << "u-u"
            << "d-d";
        QTest::newRow("own first unread gets no divider")
            << QStringList{"me", "kerem"} << "m0" << qint64(-1) << qint64(-1) << "--"
            << "--";
        // m0 stays read although it is named as the first unread, because the user joined at
        // second 1. m1 was sent at exactly that second and stays read too, which leaves m2.
        QTest::newRow("before joining is never unread")
            << QStringList{"ayla", "kerem", "ayla"} << "m0" << qint64(-10) << qint64(1) << "--u"
            << "--d";
        QTest::newRow("nothing unread")
            << QStringList{"ayla", "kerem"} << "" << qint64(-1) << qint64(-1) << "--"
            << "--";
    }
    void marksUnreadAndDrawsDividers() {
        QFETCH(QStringList, authors);
        QFETCH(QString, firstUnreadId);
        QFETCH(qint64, firstUnreadAtSeconds);
        QFETCH(qint64, joinedAtSeconds);
        QFETCH(QString, unread);
        QFETCH(QString, dividers);
        Fixture f;
        MemberRecord me;
        me.userId = kMe;
        me.displayName = "Me";
        me.joinedAt = joinedAtSeconds >= 0 ? at(joinedAtSeconds) : QString();
        f.community.setMembers("server", {me});
        QList<Message> list;
        for (int i = 0; i < authors.size(); ++i)
            list.append(message(QStringLiteral("m%1").arg(i), authors[i], i));
        f.lists.setMessages(kGeneral, list, false, "m0");
        // Only -1 stands for unknown here, because some rows use -10 as a real time before the
        // first message. The joining time has no such rows, so there any negative value means
        // unknown.
        f.setReadState(firstUnreadId, firstUnreadAtSeconds == -1 ? QString() : at(firstUnreadAtSeconds));
        QString gotUnread, gotDividers;
        // Collecting one letter per row lets a failed comparison print the pattern of the whole
        // list.
        for (int row = 0; row < f.model.count(); ++row) {
            gotUnread += f.value(row, MessageListModel::IsUnreadRole).toBool() ? u'u' : u'-';
            gotDividers += f.value(row, MessageListModel::DividerBeforeRole).toBool() ? u'd' : u'-';
        }
        QCOMPARE(gotUnread, unread);
        QCOMPARE(gotDividers, dividers);
    }

    void aNewReadStateRepaintsTheMarks() {
        Fixture f;
        f.lists.setMessages(kGeneral, {message("a", "ayla", 0), message("b", "kerem", 1)}, false, "a");
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.setReadState("b", {});
        QCOMPARE(changed.size(), 1);
        // Argument 1 is the bottom right index, so the single signal reaches down to row 1, where
        // `b` has gained its divider.
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QVERIFY(f.value(1, MessageListModel::DividerBeforeRole).toBool());
    }

    void rowsShowQuotesBannersAndText() {
        Fixture f;
        Message deletedQuote = message("a");
        // The final true marks the quoted message as deleted, so the quote must show the
        // placeholder and not `whatever`.
        deletedQuote.replyTo = ReplyReference{"kerem", "Kerem", {}, "whatever", true};
        Message quote = message("b");
        // 80 characters are longer than a quote may be: 72 are kept and an ellipsis is added.
        quote.replyTo = ReplyReference{"kerem", "Kerem", {}, QString(80, u'x'), false};
        Message forwarded = message("c");
        forwarded.forwardedFrom = ForwardReference{"news", "Ayla"};
        Message previewOnly = message("d");
        // Nothing but the preview's own link, apart from the spaces around it, so the row is
        // expected to hide its text and leave the preview.
        previewOnly.content = " https://a.example/x ";
        previewOnly.linkPreview = LinkPreview{"https://a.example/x", {}, {}, {}, {}};
        Message deleted = message("e");
        deleted.isDeleted = true;
        // The reaction has a count of 3, yet a deleted message must show no chips.
        deleted.reactions = {ReactionSummary{"👍", "unicode", "👍", {}, 3, false}};
        Message reacted = message("f");
        // The second reaction has a count of 0 and gets no chip, so one is left. The true in the
        // first is read back as `mine`.
        reacted.reactions = {ReactionSummary{"👍", "unicode", "👍", {}, 2, true},
                             ReactionSummary{"🎉", "unicode", "🎉", {}, 0, false}};
        f.lists.setMessages(kGeneral, {deletedQuote, quote, forwarded, previewOnly, deleted, reacted}, false,
                            "a");
        QCOMPARE(f.value(0, MessageListModel::ReplyTextRole).toString(), QStringLiteral("Deleted message"));
        QCOMPARE(f.value(1, MessageListModel::ReplyTextRole).toString(), QString(72, u'x') + u'…');
        QCOMPARE(f.value(2, MessageListModel::ForwardTextRole).toString(),
                 QStringLiteral("↪ Forwarded from #news by Ayla"));
        QVERIFY(f.value(2, MessageListModel::ShowTextRole).toBool());
        QVERIFY(!f.value(3, MessageListModel::ShowTextRole).toBool());
        QVERIFY(f.value(4, MessageListModel::ReactionsRole).toList().isEmpty());
        const QVariantList chips = f.value(5, MessageListModel::ReactionsRole).toList();
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.first().toMap().value("mine").toBool(), true);
    }

    void mentionPillsFollowTheMemberListAndRoleColours() {
        Fixture f;
        const QString ayla = QStringLiteral("11111111-2222-3333-4444-555555555555");
        MemberRecord member;
        member.userId = ayla;
        member.displayName = "Ayla";
        member.nickname = "Ay";
        member.roleIds = {"low", "high", "everyone"};
        RoleRecord low, high, everyone;
        low.id = "low";
        low.position = 1;
        low.colorHex = "#111111";
        high.id = "high";
        high.position = 5;
        high.colorHex = "#222222";
        // Has the highest position of the three, but as the system default it must not colour the
        // pill. `high` at 5 is next and wins over `low` at 1.
        everyone.id = "everyone";
        everyone.position = 9;
        everyone.colorHex = "#999999";
        everyone.isSystemDefault = true;
        f.community.setRoles("server", {low, high, everyone});
        Message m = message("a");
        m.content = "<@" + ayla + ">";
        f.lists.setMessages(kGeneral, {m}, false, "a");
        // Asks the model again on each call, so the same lambda shows the pill before and after
        // the member arrives.
        const auto pill = [&f] {
            return f.value(0, MessageListModel::SegmentsRole).toList().first().toMap();
        };
        // The roles are known but no member has this id yet, so the pill falls back to a general
        // word.
        QCOMPARE(pill().value("text").toString(), QStringLiteral("@mention"));
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.community.setMembers("server", {member});
        // Only the member list changed, not the message, yet the row has to be reported because
        // its text and colour come from there.
        QVERIFY(!changed.isEmpty());
        // The nickname `Ay` goes before the display name `Ayla`.
        QCOMPARE(pill().value("text").toString(), QStringLiteral("@Ay"));
        QCOMPARE(pill().value("color").toString(), QStringLiteral("#222222"));
    }
};

QTEST_MAIN(TestMessageListModel)
#include "tst_message_list_model.moc"
