/*
 * Checks the in-memory message lists kept for each channel, and the store that adds reply targets,
 * jumps and highlights to them, with no window and no network. Most tests fill a list, make one
 * change, then compare the ids that remain and the signals that a QSignalSpy caught. The last two
 * values given to setMessages come back as hasMore and oldestId, which is where paging back
 * continues from. The final test covers how records are read from JSON. Each test builds its own
 * objects, so no test depends on another.
 */
#include "message_fixtures.h"
#include "messaging/channel_message_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {
const QString kGeneral = QStringLiteral("general");
}

// Qt Test finds the private slots through the meta-object and runs each as one test. Q_OBJECT in a
// .cpp file needs the generated .moc included at the end.
class TestMessageLists : public QObject {
    Q_OBJECT

private slots:
    void prependAddsOnlyUnknownIdsBeforeTheList() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"c", "d"}), true, "c");
        QSignalSpy prepended(&lists, &MessageLists::messagesPrepended);
        // The page overlaps the list at "c". Only "a" and "b" go in front, while hasMore and the
        // oldest id are taken over from the page.
        lists.prependMessages(kGeneral, messages({"a", "b", "c"}), false, "a");
        // The parentheses keep the commas between the braces from being read as further macro
        // arguments.
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(prepended.size(), 1);
        // Argument 1 is the number of rows really added: three messages were passed, "c" was
        // already listed, so 2.
        QCOMPARE(prepended.first().at(1).toInt(), 2);
        QCOMPARE(lists.hasMore(kGeneral), false);
        QCOMPARE(lists.oldestId(kGeneral), QStringLiteral("a"));
    }

    void appendKeepsOneCopyOfAnId() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"a", "b"}), false, "a");
        // The return value says whether the message was added, so a repeated id gives false and
        // leaves the list alone.
        QVERIFY(!lists.appendMessage(kGeneral, message("b")));
        QVERIFY(lists.appendMessage(kGeneral, message("c")));
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"a", "b", "c"}));
        // A list never loaded is created by a live message.
        QVERIFY(lists.appendMessage("other", message("x", "ayla", 0, "other")));
        QCOMPARE(idsOf(lists.messages("other")), QStringList{"x"});
    }

    void changesToUnknownIdsChangeNothing() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"a"}), false, "a");
        QSignalSpy changed(&lists, &MessageLists::messageChanged);
        QSignalSpy removed(&lists, &MessageLists::messageRemoved);
        Message ghost = message("ghost");
        lists.updateMessage(kGeneral, ghost);
        lists.setReactions(kGeneral, "ghost", {ReactionSummary{"👍", "unicode", "👍", {}, 1, false}});
        lists.deleteMessage(kGeneral, "ghost");
        // Here the channel itself has no list, which must be as harmless as an unknown id in a
        // known channel.
        lists.deleteMessage("never-loaded", "a");
        QCOMPARE(changed.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(idsOf(lists.messages(kGeneral)), QStringList{"a"});
    }

    void updateReplacesTheWholeRecord() {
        MessageLists lists;
        Message original = message("a");
        original.reactions = {ReactionSummary{"👍", "unicode", "👍", {}, 2, true}};
        lists.setMessages(kGeneral, {original}, false, "a");
        // This copy has no reactions while the stored one has. A merge that only copied filled
        // fields would leave the old reaction behind.
        Message edited = message("a");
        edited.content = "edited";
        edited.editedAt = at(5);
        lists.updateMessage(kGeneral, edited);
        QCOMPARE(lists.messages(kGeneral).first(), edited);
        QVERIFY(lists.messages(kGeneral).first().reactions.isEmpty());
    }

    void liveMessagesArrivingDuringALoadStayAfterThePage() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"old"}), false, "old");
        // Both values are taken before the load begins, because they mark where the live messages
        // start. With "old" listed first and "p2" and "live" added later, the page p1, p2
        // displaces "old", absorbs "p2" and leaves "live" behind it.
        const qsizetype mark = lists.liveMark(kGeneral);
        const quint64 generation = lists.generation(kGeneral);
        // While the page is on its way: one message the page will hold, one it will not.
        lists.appendMessage(kGeneral, message("p2"));
        lists.appendMessage(kGeneral, message("live"));
        lists.setMessagesKeepingLive(kGeneral, messages({"p1", "p2"}), true, "p1", mark, generation);
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"p1", "p2", "live"}));
    }

    void keepingLiveAfterAReplacementKeepsOnlyWhatCameSince() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"x"}), false, "x");
        const qsizetype mark = lists.liveMark(kGeneral);
        const quint64 generation = lists.generation(kGeneral);
        lists.appendMessage(kGeneral, message("before-replacement"));
        // The mark and generation still describe the list that held "x". After this replacement
        // "before-replacement" is gone and "y" counts as loaded, not live, so only the message
        // appended afterwards survives the page.
        lists.setMessages(kGeneral, messages({"y"}), false, "y");
        lists.appendMessage(kGeneral, message("after-replacement"));
        lists.setMessagesKeepingLive(kGeneral, messages({"p"}), false, "p", mark, generation);
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"p", "after-replacement"}));
    }

    void newestPageMergesRowByRow() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"a", "b", "c", "gone", "d"}), true, "a");
        QSignalSpy replaced(&lists, &MessageLists::listReplaced);
        QSignalSpy removed(&lists, &MessageLists::messageRemoved);
        QSignalSpy appended(&lists, &MessageLists::messageAppended);
        QSignalSpy changed(&lists, &MessageLists::messageChanged);
        // The page covers "b" to "e". "a" is older than the page and stays, "gone" lies within its
        // span but is missing and so is removed, "c" differs and is changed, and "e" is new and is
        // appended.
        QList<Message> page = messages({"b", "c", "d", "e"});
        page[1].content = "edited while away";
        lists.mergeNewestPage(kGeneral, page, true, "b");
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(lists.messages(kGeneral)[2].content, QStringLiteral("edited while away"));
        QCOMPARE(replaced.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(appended.size(), 1);
        // Only a lower bound: "c" has to be reported, and the test leaves open whether other rows
        // are reported too.
        QVERIFY(changed.size() >= 1);
        // The list still pages back from its own oldest message.
        QCOMPARE(lists.oldestId(kGeneral), QStringLiteral("a"));
    }

    void aNewestPageBeyondTheListReplacesIt() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"a", "b"}), false, "a");
        // No id is shared, so there may be messages between "b" and "x" that neither side holds.
        // Joining the two would hide that gap, so the page takes over together with its hasMore.
        lists.mergeNewestPage(kGeneral, messages({"x", "y"}), true, "x");
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"x", "y"}));
        QCOMPARE(lists.hasMore(kGeneral), true);
    }

    void trimmingKeepsTheNewestAndPagesOnFromThem() {
        MessageLists lists;
        lists.setMessages(kGeneral, messages({"a", "b", "c", "d"}), false, "a");
        // hasMore turns from false to true because "a" and "b" can now be fetched again, and "c"
        // becomes the point to page back from.
        lists.trimToNewest(kGeneral, 2);
        QCOMPARE(idsOf(lists.messages(kGeneral)), (QStringList{"c", "d"}));
        QCOMPARE(lists.hasMore(kGeneral), true);
        QCOMPARE(lists.oldestId(kGeneral), QStringLiteral("c"));
    }

    void loadingNotifiesOnlyOnChange() {
        MessageLists lists;
        QSignalSpy spy(&lists, &MessageLists::loadingChanged);
        // A channel never touched counts as not loading, so this is no change. Only the first
        // switch to true is, which gives one signal.
        lists.setLoading(kGeneral, false);
        lists.setLoading(kGeneral, true);
        lists.setLoading(kGeneral, true);
        QCOMPARE(spy.size(), 1);
    }

    void profileUpdatesReachAuthorsQuotesAndReplyTargets() {
        ChannelMessageStore store;
        Message own = message("a", "ayla");
        own.authorAvatarUrl = "https://a.example/old.png";
        Message reply = message("b", "kerem");
        // The message is by kerem but quotes ayla, so the update must change the quote inside it
        // and leave its own author alone.
        reply.replyTo = ReplyReference{"ayla", "Ayla", "https://a.example/old.png", "hi", false};
        store.setMessages(kGeneral, {own, reply}, false, "a");
        store.setReplyTarget(kGeneral, own);
        store.updateAuthorProfile("ayla", {QStringLiteral("Ayla Y."), QStringLiteral(""), std::nullopt});
        const QList<Message>& list = store.messages(kGeneral);
        QCOMPARE(list[0].authorDisplayName, QStringLiteral("Ayla Y."));
        // isNull is stricter than isEmpty: an empty string that is not null would fail here.
        QVERIFY(list[0].authorAvatarUrl.isNull());
        QCOMPARE(list[1].authorDisplayName, QStringLiteral("kerem"));
        QCOMPARE(list[1].replyTo->authorDisplayName, QStringLiteral("Ayla Y."));
        QVERIFY(list[1].replyTo->authorAvatarUrl.isNull());
        QCOMPARE(store.replyTarget(kGeneral)->authorDisplayName, QStringLiteral("Ayla Y."));
    }

    void sameJumpQueuedTwiceWhileServedIsOneJump() {
        ChannelMessageStore store;
        QSignalSpy queued(&store, &ChannelMessageStore::pendingJumpTargetChanged);
        const JumpTarget target{"server", kGeneral, "m1", "notification"};
        store.queueJumpTarget(target);
        // Nothing serves the first jump in this test, so it is still pending when the same one is
        // queued again.
        store.queueJumpTarget(target);
        QCOMPARE(queued.size(), 1);
        QVERIFY(store.jumpLoading());
        // Another message is another jump.
        store.queueJumpTarget({"server", kGeneral, "m2", "notification"});
        QCOMPARE(queued.size(), 2);
        // The first clear takes the pending target away and is the third signal. The second finds
        // nothing to clear and stays silent.
        store.clearPendingJumpTarget();
        store.clearPendingJumpTarget();
        QCOMPARE(queued.size(), 3);
    }

    void resetEmptiesEverything() {
        ChannelMessageStore store;
        // Every piece of state checked below is filled first, since a reset of an empty store
        // would prove nothing.
        store.setMessages(kGeneral, messages({"a"}), true, "a");
        store.setReplyTarget(kGeneral, message("a"));
        store.queueJumpTarget({"s", kGeneral, "a", "reply"});
        store.setHighlightedMessageId("a");
        store.reset();
        QVERIFY(store.messages(kGeneral).isEmpty());
        QVERIFY(!store.replyTarget(kGeneral));
        QVERIFY(!store.pendingJumpTarget());
        QCOMPARE(store.highlightedMessageId(), QString());
        QVERIFY(!store.jumpLoading());
    }

    void recordsParseTolerantly() {
        // Most fields have a wrong type on purpose. The numeric author id becomes an empty string,
        // the text in "replyTo" becomes no reply, the 7 among the reactions is skipped and the
        // null attachments become an empty list.
        const QJsonObject json{
            {"id", "m1"},
            {"channelId", kGeneral},
            {"authorId", 42},
            {"content", "hi"},
            {"replyTo", "not an object"},
            {"forwardedFrom", QJsonObject{{"channelName", "news"}, {"authorDisplayName", "Ayla"}}},
            {"reactions", QJsonArray{QJsonObject{{"key", "👍"}, {"count", 2}}, 7}},
            {"attachments", QJsonValue::Null}};
        const Message m = Message::fromJson(json);
        QCOMPARE(m.id, QStringLiteral("m1"));
        QCOMPARE(m.authorId, QString(""));
        QVERIFY(!m.replyTo);
        QCOMPARE(m.forwardedFrom->channelName, QStringLiteral("news"));
        QCOMPARE(m.reactions.size(), 1);
        QCOMPARE(m.reactions.first().count, 2);
        QVERIFY(m.attachments.isEmpty());
        // Of the three entries only the first is kept: the second is an object without an id and
        // the third is no object at all.
        const QList<Message> list =
            Message::listFromJson(QJsonArray{json, QJsonObject{{"content", "no id"}}, "junk"});
        QCOMPARE(list.size(), 1);
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestMessageLists)
#include "tst_message_lists.moc"
