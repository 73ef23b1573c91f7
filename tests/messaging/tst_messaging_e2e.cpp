/*
 * Runs whole client sessions against a service started on this machine and checks what the stores,
 * models and editors hold afterwards. One service process and one control client serve all tests,
 * so messages posted in one test are still there in the next, and counts are mostly compared with
 * a value read beforehand. Requests under /api/_test hold, release, fail or count other requests,
 * which turns races into fixed sequences. Whatever arrives through the hub is awaited with the
 * QTRY_ macros, while a plain QCOMPARE states what must already be true at that moment.
 */
#include "community/unread_store.h"
#include "manual_timers.h"
#include "session_client.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The session client with the channel timeline driven as the view drives it, and its timers
// in the test's hands.
struct MessagingClient : SessionClient {
    // Timers the session asks for wait here until a test fires them, so the end of a highlight
    // needs no real delay.
    ManualTimers timers;

    using SessionClient::SessionClient;

    // Hides the base version so that every session gets this client's timers. It can be called
    // again after the session has been reset, which stands for a restart.
    bool start(const QString& username) { return SessionClient::start(username, timers.schedule()); }

    // These accessors reach through the session, so they are valid only after start() has
    // succeeded. References taken from them end with that session.
    UnreadStore& unread() const { return *session->community()->unread(); }
    ChannelTimeline& timeline() const { return *session->messaging()->timeline(); }
    ChannelMessageStore& store() const { return *session->messaging()->channelMessages(); }
    MessageListModel& model() const { return *session->messaging()->timelineModel(); }
    const QList<Message>& list(const QString& channelId) const { return store().messages(channelId); }

    // Opens the channel as the view does and waits for its page.
    bool open(const QString& channelId) {
        timeline().setChannelId(channelId);
        // Both conditions are needed: a list can exist before its page is there, because a live
        // message creates one, and "not loading" alone does not say that a list exists. Gives
        // false after 20 seconds.
        return QTest::qWaitFor(
            [&] { return !store().loading(channelId) && store().lists()->hasList(channelId); }, 20000);
    }
    int copies(const QString& channelId, const QString& messageId) const {
        // Counts instead of searching, so that a duplicate shows up as 2 and fails a check for 1.
        int n = 0;
        for (const Message& m : list(channelId))
            n += m.id == messageId;
        return n;
    }
};

} // namespace

// Messages between two signed-in users through the local service and its hub: live merging,
// the read position, and the races between loads, live events and hub drops.
class TestMessagingE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Declared after the service, so it is destroyed before the process it talks to.
    std::unique_ptr<TestHttpClient> m_control;
    TestHeaders m_ayse;

    // Signs in over plain HTTP, apart from any client session, and returns the headers that carry
    // the new token. Tests use it to act as a user, or to read that user's state from the service
    // directly.
    TestHeaders signIn(const QString& username) {
        const QJsonObject session =
            m_control->post(u"/api/auth/login"_s, {{"identifier", username}, {"password", "demo-password"}})
                .json();
        return TestHttpClient::bearer(session.value("accessToken").toString());
    }
    // Posts as Ayşe through the API, as her own client would.
    QString post(const QString& channelId, const QString& content, const QString& replyTo = {}) {
        QJsonObject body{{"content", content}};
        if (!replyTo.isEmpty())
            body.insert("replyToMessageId", replyTo);
        const TestHttpReply reply =
            m_control->post(u"/api/channels/%1/messages"_s.arg(channelId), body, m_ayse);
        // Only 201 yields an id. Any other status gives an empty string, which matches no listed
        // message.
        return reply.status == 201 ? reply.json().value("id").toString() : QString();
    }
    // Makes the service keep a matching request waiting. One hold catches one request: in
    // aLateFirstAnswerDoesNotReplaceTheNewerPage a second GET of the same path completes while the
    // first is still held. It must be placed before the action that sends the request.
    void hold(const QString& method, const QString& path) {
        QCOMPARE(m_control->post(u"/api/_test/hold"_s, {{"method", method}, {"path", path}}).status, 204);
    }
    // Lets the held answer go. Method and path must be the same as those given to hold().
    void release(const QString& method, const QString& path) {
        QCOMPARE(m_control->post(u"/api/_test/release"_s, {{"method", method}, {"path", path}}).status, 200);
    }
    bool waitHeld(const QString& method, const QString& path) {
        // Polls the service until the request has arrived there. Without this wait, the next step
        // of a test could overtake the request it means to race with.
        return QTest::qWaitFor(
            [&] {
                return m_control->get(u"/api/_test/held?method=%1&path=%2"_s.arg(method, path))
                           .json()
                           .value("count")
                           .toInt() > 0;
            },
            20000);
    }
    // The number of requests the service has seen for this method and path since it started. Tests
    // compare two readings, or expect an exact number where the path contains a message id of
    // their own.
    int requestCount(const QString& method, const QString& path) {
        return m_control->get(u"/api/_test/request-count?method=%1&path=%2"_s.arg(method, path))
            .json()
            .value("count")
            .toInt();
    }

private slots:
    // Runs once before the tests; if it fails, Qt Test runs none of them. The service has to be up
    // before the control client is made, because its base address comes from the running process.
    void initTestCase() {
        m_service =
            std::make_unique<LocalServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s,
                                                              // many sends by one user in moments
                                                              u"--send-burst-limit"_s, u"0"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_ayse = signIn(u"ayse.yilmaz"_s);
    }

    void anotherUsersMessagesReachTheOpenChannel() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        // One page is 50 messages, and the seeded channel has older ones beyond it.
        QCOMPARE(demo.list(general).size(), 50);
        QVERIFY(demo.store().hasMore(general));

        // At the bottom: the message is listed once, counts nothing, and is acknowledged.
        demo.timeline().reportViewport(true);
        // Posted over HTTP by the other user, so the open client can learn of it only through its
        // live connection or a new load.
        const QString first = post(general, u"first from Ayşe"_s);
        QVERIFY(!first.isEmpty());
        QTRY_COMPARE(demo.copies(general, first), 1);
        QTRY_COMPARE(demo.unread().lastReadMessageId(general), first);
        QCOMPARE(demo.unread().count(general), 0);
        // Asks the service itself, with a separate sign-in, because the client's own read position
        // could have moved without the acknowledgement reaching the service.
        const QJsonObject serverSide =
            m_control->get(u"/api/channels/%1/read-state"_s.arg(general), signIn(u"demo"_s)).json();
        QCOMPARE(serverSide.value("lastReadMessageId").toString(), first);

        // Scrolled up: the count rises and the divider stands before the new message.
        demo.timeline().reportViewport(false);
        const QString second = post(general, u"second from Ayşe"_s);
        QTRY_COMPARE(demo.copies(general, second), 1);
        // Checked without waiting: by the time the message is listed, the count must have risen as
        // well.
        QCOMPARE(demo.unread().count(general), 1);
        // The row before is the last one read, so the divider belongs at this row and nowhere
        // earlier.
        const int row = demo.model().rowOfMessage(second);
        QVERIFY(demo.model().hasDividerBefore(row));
        QVERIFY(!demo.model().hasDividerBefore(row - 1));
        QCOMPARE(demo.unread().lastReadMessageId(general), first);

        // Her edit, her reaction and her deletion follow.
        QCOMPARE(m_control
                     ->patch(u"/api/channels/%1/messages/%2"_s.arg(general, second),
                             {{"content", "second, edited"}}, m_ayse)
                     .status,
                 200);
        // The message is still the newest, so last() is the edited one. The same holds for the
        // reaction below.
        QTRY_COMPARE(demo.list(general).last().content, u"second, edited"_s);
        QVERIFY(!demo.list(general).last().editedAt.isEmpty());
        QCOMPARE(m_control
                     ->send("PUT", u"/api/channels/%1/messages/%2/reactions/me"_s.arg(general, second),
                            R"({"unicodeEmoji":"🎉"})", m_ayse)
                     .status,
                 200);
        QTRY_COMPARE(demo.list(general).last().reactions.size(), 1);
        QCOMPARE(demo.list(general).last().reactions.first().count, 1);
        // The reaction is Ayşe's, so it is counted but not marked as the viewer's own.
        QCOMPARE(demo.list(general).last().reactions.first().reactedByCurrentUser, false);

        // Quotes the first message before that message is deleted. The reply must stay, and its
        // quote must change to the placeholder text.
        const QString reply = post(general, u"answering the first"_s, first);
        QTRY_COMPARE(demo.copies(general, reply), 1);
        QCOMPARE(
            m_control->deleteResource(u"/api/channels/%1/messages/%2"_s.arg(general, first), m_ayse).status,
            204);
        QTRY_COMPARE(demo.copies(general, first), 0);
        QTRY_COMPARE(demo.model().data(demo.model().index(demo.model().rowOfMessage(reply)),
                                       MessageListModel::ReplyTextRole),
                     QVariant(u"Deleted message"_s));
    }

    void countsFollowWhatTheUserCanSee() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(general));
        demo.timeline().reportViewport(true);
        // Waits until everything loaded is read, so the counts below start from zero.
        QTRY_COMPARE(demo.unread().lastReadMessageId(general), demo.list(general).last().id);

        // Another channel of the server counts up although its list is not open.
        const int helpBefore = demo.unread().count(help);
        // Compared with the count before, since the seeded channel may already hold unread
        // messages.
        const QString elsewhere = post(help, u"over in #help"_s);
        QTRY_COMPARE(demo.unread().count(help), helpBefore + 1);
        // The channel was never opened here. The live message itself creates its list.
        QCOMPARE(demo.copies(help, elsewhere), 1);

        // With the window behind others, the bottom of the list is not seen: nothing is read.
        const QString readBefore = demo.unread().lastReadMessageId(general);
        demo.timeline().setWindowInFront(false);
        // No new scroll position was reported. The window's state alone makes the viewport count
        // as not at the bottom, and the earlier report takes effect again once the window is in
        // front.
        QVERIFY(!demo.unread().viewportAtBottom());
        const QString unseen = post(general, u"while the window is hidden"_s);
        QTRY_COMPARE(demo.copies(general, unseen), 1);
        QCOMPARE(demo.unread().count(general), 1);
        // There is no event to wait for when nothing should happen, so a wrong acknowledgement
        // gets 200 ms to show itself.
        QTest::qWait(200);
        QCOMPARE(demo.unread().lastReadMessageId(general), readBefore);
        // Back in front at the bottom, it is read.
        demo.timeline().setWindowInFront(true);
        QTRY_COMPARE(demo.unread().lastReadMessageId(general), unseen);
        QTRY_COMPARE(demo.unread().count(general), 0);

        // The same message delivered again is neither listed nor counted twice.
        demo.timeline().reportViewport(false);
        // Sends the client a NewMessage event with an id it already lists. The author is neither
        // user, so the message would be counted as unread if it were taken for a new one.
        const QJsonObject again =
            QJsonObject{{"username", "demo"},
                        {"event", "NewMessage"},
                        {"arguments", QJsonArray{QJsonObject{{"id", unseen},
                                                             {"channelId", general},
                                                             {"authorId", "someone-else"},
                                                             {"content", "again"},
                                                             {"createdAt", "2026-12-15T10:00:00.000Z"}}}}};
        QCOMPARE(m_control->post(u"/api/_test/hub/invoke"_s, again).status, 204);
        // A later message shows that the repeat has passed through. The count of 1 below belongs
        // to this marker alone.
        const QString marker = post(general, u"after the repeat"_s);
        QTRY_COMPARE(demo.copies(general, marker), 1);
        QCOMPARE(demo.copies(general, unseen), 1);
        QCOMPARE(demo.unread().count(general), 1);
    }

    void theComposerSendsMentionsAndAReply() {
        MessagingClient demo(m_service->baseUrl());
        MessagingClient ayse(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        QVERIFY(ayse.start(u"ayse.yilmaz"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        QVERIFY(ayse.open(general));
        Composer& composer = *demo.session->messaging()->composer();
        // The composer has its own channel, set apart from the timeline's. Ayşe's must be set too,
        // or her side would have no channel to show typing for.
        composer.setChannelId(general);
        ayse.session->messaging()->composer()->setChannelId(general);
        const Message quoted = demo.list(general).at(40);
        demo.store().setReplyTarget(general, quoted);
        QVERIFY(composer.replying());

        // Typing shows on the other side.
        MentionEditor& editor = *composer.editor();
        // textEdited takes the whole text and the cursor position. The 8 puts the cursor right
        // after "@ay", which is what opens the suggestions.
        editor.textEdited(u"  hi @ay"_s, 8);
        QTRY_COMPARE(ayse.session->messaging()->composer()->typingText(), u"Demo User is typing..."_s);
        QVERIFY(editor.suggestionsOpen());
        const QString ayseId = editor.suggestions().first().id;
        QCOMPARE(editor.suggestions().first().label, u"Ayşe Yılmaz"_s);
        // While suggestions are open, Return accepts the first one and does not send. The result
        // true says that the editor has used the key.
        QVERIFY(editor.keyPressed(Qt::Key_Return));
        // Accepting a name leaves a space after it, so the added text starts with "and" directly.
        // The 9 is the length of "and @mehm".
        editor.textEdited(editor.value() + u"and @mehm"_s, int(editor.value().size()) + 9);
        QVERIFY(editor.suggestionsOpen());
        const QString mehmetId = editor.suggestions().first().id;
        editor.applySuggestion(0);
        // Spaces at the end, like the two at the start, must be gone from what is sent.
        editor.textEdited(editor.value() + u"  "_s, int(editor.value().size()) + 2);
        QVERIFY(composer.canSend());

        // waitFor runs an event loop until the coroutine has finished, so the answer to the send
        // has been handled when it returns.
        QCoro::waitFor(composer.sendDraft());
        // The editor shows names, but the request carries ids in mention tokens, so a later change
        // of name cannot break the mention.
        const QString expected = u"hi <@"_s + ayseId + u"> and <@"_s + mehmetId + u">"_s;
        const QString lastPost =
            u"/api/_test/last-request?method=POST&path=/api/channels/%1/messages"_s.arg(general);
        // The service records the body as text inside its own JSON answer, so it is parsed a
        // second time here.
        const QJsonObject body =
            QJsonDocument::fromJson(m_control->get(lastPost).json().value("body").toString().toUtf8())
                .object();
        QCOMPARE(body.value("content").toString(), expected);
        QCOMPARE(body.value("replyToMessageId").toString(), quoted.id);
        QCOMPARE(editor.value(), QString());
        QVERIFY(!composer.replying());
        QCOMPARE(composer.draftOf(general), QString());

        // The other side shows the pills and the quote.
        QTRY_VERIFY(!ayse.list(general).isEmpty() && ayse.list(general).last().content == expected);
        MessageListModel& model = ayse.model();
        const QModelIndex row = model.index(model.rowOfMessage(ayse.list(general).last().id));
        QStringList pills;
        // Only user segments are collected, in their order in the text, so this checks both the
        // names and their sequence.
        for (const QVariant& segment : model.data(row, MessageListModel::SegmentsRole).toList()) {
            if (segment.toMap().value("kind").toString() == u"user")
                pills.append(segment.toMap().value("text").toString());
        }
        QCOMPARE(pills, (QStringList{u"@Ayşe Yılmaz"_s, u"@Mehmet Kaya"_s}));
        QCOMPARE(model.data(row, MessageListModel::ReplyAuthorRole).toString(), quoted.authorDisplayName);
    }

    void aFailedSendKeepsTheDraftAndRetrySendsOnce() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(help));
        Composer& composer = *demo.session->messaging()->composer();
        composer.setChannelId(help);
        // Sets a reply as well, so the test can tell whether a failure loses it.
        demo.store().setReplyTarget(help, demo.list(help).last());
        composer.editor()->textEdited(u"worth keeping"_s, 13);
        const QString path = u"/api/channels/%1/messages"_s.arg(help);

        // Too fast: the service's text with its wait, and everything stays.
        const QJsonObject tooFast{{"code", "messages.rate_limited"},
                                  {"metadata", QJsonObject{{"retryAfterSeconds", 5}}}};
        // Only the next matching request fails; the one after it reaches the service as usual. The
        // wait of 5 in the body reappears in the message text as "5 seconds".
        QCOMPARE(m_control
                     ->post(u"/api/_test/fail-next"_s,
                            {{"method", "POST"}, {"path", path}, {"status", 429}, {"body", tooFast}})
                     .status,
                 204);
        QSignalSpy toasts(&composer, &Composer::sendFailed);
        // The failed send still completes its coroutine. The outcome is read from failure() and
        // the signal, not from a result.
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(composer.failure(), u"You are sending messages too fast. Try again in 5 seconds."_s);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(composer.editor()->value(), u"worth keeping"_s);
        QVERIFY(composer.replying());
        QCOMPARE(composer.draftOf(help), u"worth keeping"_s);
        // Stored within moments of the typing, and still there after the failure.
        const auto stored = [&] {
            // The key may not be written yet when this first runs, hence the empty default. The
            // check below polls until it is.
            return demo.client.localStorage.getItem(u"zephrin.messaging.drafts"_s).value_or(QString());
        };
        QTRY_VERIFY(stored().contains(u"worth keeping"_s));

        // A server error, then Retry: exactly one message.
        QCOMPARE(
            m_control->post(u"/api/_test/fail-next"_s, {{"method", "POST"}, {"path", path}, {"status", 500}})
                .status,
            204);
        QCoro::waitFor(composer.sendDraft());
        // This answer has no body with a code, so the general text is shown.
        QCOMPARE(composer.failure(), u"The message could not be sent"_s);
        QCOMPARE(composer.editor()->value(), u"worth keeping"_s);
        // Sends again without new typing, which works only because the failure left the draft and
        // the reply in place.
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(composer.failure(), QString());
        QTRY_VERIFY(demo.list(help).last().content == u"worth keeping"_s);
        // Counts by text, since the id is not known here. If one of the failed attempts had been
        // listed as well, there would be two.
        int copies = 0;
        for (const Message& m : demo.list(help))
            copies += m.content == u"worth keeping"_s;
        QCOMPARE(copies, 1);
        QVERIFY(!composer.replying());
    }

    void editingSendsOnlyAChangeAndKeepsTheEditorOnFailure() {
        MessagingClient demo(m_service->baseUrl());
        MessagingClient ayse(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        QVERIFY(ayse.start(u"ayse.yilmaz"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(help));
        QVERIFY(ayse.open(help));
        Composer& composer = *demo.session->messaging()->composer();
        composer.setChannelId(help);
        composer.editor()->textEdited(u"first words"_s, 11);
        // The test makes its own message first, so beginLastOwn has a known target and the request
        // count of its path starts at zero.
        QCoro::waitFor(composer.sendDraft());
        QTRY_VERIFY(demo.list(help).last().content == u"first words"_s);
        const QString mine = demo.list(help).last().id;
        const QString path = u"/api/channels/%1/messages/%2"_s.arg(help, mine);

        // Someone else's message cannot be opened.
        MessageEditing& editing = *demo.session->messaging()->editing();
        const QString demoId = demo.session->account()->auth()->userId();
        // Any message by another user will do. The check below stops the test if the channel has
        // none.
        const auto others = std::find_if(demo.list(help).cbegin(), demo.list(help).cend(),
                                         [&](const Message& m) { return m.authorId != demoId; });
        QVERIFY(others != demo.list(help).cend());
        QVERIFY(!editing.begin(help, others->id));
        // Finds the message without being given an id. It must be the one just sent, as the user's
        // newest.
        QVERIFY(editing.beginLastOwn(help));
        QCOMPARE(editing.messageId(), mine);
        QCOMPARE(editing.editor()->value(), u"first words"_s);

        // Unchanged (spaces aside): closed without a request.
        editing.editor()->textEdited(u"first words  "_s, 13);
        QCoro::waitFor(editing.saveEdit());
        QCOMPARE(editing.messageId(), QString());
        // Exactly 0 can be expected, because the path contains the id of a message made in this
        // test.
        QCOMPARE(requestCount(u"PATCH"_s, path), 0);

        // A failure keeps the editor open with the text; the toast says so.
        QVERIFY(editing.begin(help, mine));
        editing.editor()->textEdited(u"better words"_s, 12);
        // Fails one PATCH only, so the second save below can go through with the same text.
        QCOMPARE(
            m_control->post(u"/api/_test/fail-next"_s, {{"method", "PATCH"}, {"path", path}, {"status", 500}}).status,
            204);
        QSignalSpy failed(&editing, &MessageEditing::failed);
        QCoro::waitFor(editing.saveEdit());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"The message could not be edited."_s);
        QCOMPARE(editing.messageId(), mine);
        QCOMPARE(editing.editor()->value(), u"better words"_s);

        // Saved: the store holds the new text at once, and the other side gets it too.
        QCoro::waitFor(editing.saveEdit());
        QCOMPARE(editing.messageId(), QString());
        // Checked without waiting, so the store must have changed by the time the save returns.
        // Ayşe's copy changes through the hub and is awaited.
        QCOMPARE(demo.list(help).last().content, u"better words"_s);
        QVERIFY(!demo.list(help).last().editedAt.isEmpty());
        QTRY_COMPARE(ayse.list(help).last().content, u"better words"_s);

        // Escape puts the stored text back and sends nothing.
        const int patches = requestCount(u"PATCH"_s, path);
        QVERIFY(editing.begin(help, mine));
        editing.editor()->textEdited(u"never mind"_s, 10);
        QVERIFY(editing.keyPressed(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(editing.messageId(), QString());
        // The editor is closed by now, yet it must hold the stored text again and not the
        // abandoned words.
        QCOMPARE(editing.editor()->value(), u"better words"_s);
        QCOMPARE(requestCount(u"PATCH"_s, path), patches);
    }

    void anEditAnsweredAfterAChannelSwitchLeavesTheEditorClosedAndSilent() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(help));
        Composer& composer = *demo.session->messaging()->composer();
        composer.setChannelId(help);
        composer.editor()->textEdited(u"held edit"_s, 9);
        QCoro::waitFor(composer.sendDraft());
        QTRY_VERIFY(demo.list(help).last().content == u"held edit"_s);
        const QString mine = demo.list(help).last().id;
        const QString path = u"/api/channels/%1/messages/%2"_s.arg(help, mine);
        MessageEditing& editing = *demo.session->messaging()->editing();
        QVERIFY(editing.begin(help, mine));
        editing.editor()->textEdited(u"held edit, changed"_s, 18);
        // Placed before the save, so the answer is certain to be late.
        hold(u"PATCH"_s, path);
        QSignalSpy failed(&editing, &MessageEditing::failed);
        // save() only starts the request. Waiting for saveEdit() here would block, because its
        // answer is held.
        editing.save();
        QVERIFY(waitHeld(u"PATCH"_s, path));
        composer.setChannelId(general);
        // Changing the channel closes the editor and clears its busy state, although the request
        // is still unanswered.
        QCOMPARE(editing.messageId(), QString());
        QVERIFY(!editing.busy());
        // A new edit can start while the old answer is still out.
        QVERIFY(editing.begin(help, mine));
        // Taken as found. What matters is that the late answer does not alter it.
        const QString reopened = editing.editor()->value();
        // Attached after the channel switch, so only a close caused by the late answer would be
        // counted.
        QSignalSpy closed(&editing, &MessageEditing::closed);
        release(u"PATCH"_s, path);
        QTRY_COMPARE(demo.list(help).last().content, u"held edit, changed"_s); // through the hub
        // The late answer has been written; give it the moment it needs to arrive.
        QTRY_COMPARE(m_control->get(u"/api/_test/held?method=PATCH&path="_s + path).json().value("count").toInt(), 0);
        // The edit reaching the list does not prove that the answer to the PATCH was handled,
        // since it can come through the hub. This pause leaves time for that answer to do damage
        // before the checks.
        QTest::qWait(300);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(editing.messageId(), mine);
        QCOMPARE(editing.editor()->value(), reopened);
        QCOMPARE(failed.size(), 0);
    }

    void slashCommandsGoToTheirBot() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(help));
        Composer& composer = *demo.session->messaging()->composer();
        composer.setChannelId(help);
        MentionEditor& editor = *composer.editor();
        CommandPicker& commands = *composer.commands();
        const QString interactions = u"/api/channels/%1/interactions/commands"_s.arg(help);
        const QString messages = u"/api/channels/%1/messages"_s.arg(help);
        // Reads back the body of the last command request. It is a lambda so that each check asks
        // the service anew.
        const auto lastInteraction = [&] {
            return QJsonDocument::fromJson(
                       m_control->get(u"/api/_test/last-request?method=POST&path="_s + interactions)
                           .json()
                           .value("body")
                           .toString()
                           .toUtf8())
                .object();
        };
        QSignalSpy toasts(&composer, &Composer::sendFailed);

        // One bot has the name: one POST with the whole line, no message of the user's own.
        const int messagesBefore = requestCount(u"POST"_s, messages);
        editor.textEdited(u"  /remind 10m stretch your legs "_s, 32);
        QCOMPARE(commands.resolvedItem().value("botDisplayName").toString(), u"Helper Bot"_s);
        const QString remindId = commands.resolvedItem().value("id").toString();
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(toasts.size(), 0);
        // The outer spaces are trimmed, but the slash, the name and the arguments arrive as one
        // line.
        QCOMPARE(lastInteraction().value("rawInput").toString(), u"/remind 10m stretch your legs"_s);
        QCOMPARE(lastInteraction().value("commandId").toString(), remindId);
        QCOMPARE(requestCount(u"POST"_s, messages), messagesBefore);
        QCOMPARE(editor.value(), QString());
        // The bot's answer comes back as a message in the channel, which shows that the command
        // was carried out.
        QTRY_VERIFY(demo.list(help).last().content.contains(u"Reminder set"_s));

        // Two bots share "roll": unpicked, a toast and nothing sent; picked, that bot's id.
        const int interactionsBefore = requestCount(u"POST"_s, interactions);
        // Typed in full without choosing from the list, so the name alone does not say which of
        // the two bots is meant.
        editor.textEdited(u"/roll 6"_s, 7);
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.last().first().toString(),
                 u"This command is registered by more than one bot. Pick a bot from the list and try again."_s);
        QCOMPARE(requestCount(u"POST"_s, interactions), interactionsBefore);
        // A refused command stays in the editor, so the user can pick a bot without typing it
        // again.
        QCOMPARE(editor.value(), u"/roll 6"_s);

        editor.textEdited(u"/ro"_s, 3);
        QVERIFY(commands.suggestionsOpen());
        int gameBot = -1;
        // Looks the bot up by name, so the test does not depend on the order of the suggestions.
        for (int i = 0; i < commands.suggestions().size(); ++i) {
            if (commands.suggestions()[i].botDisplayName == u"Game Bot"_s)
                gameBot = i;
        }
        QVERIFY(gameBot >= 0);
        const QString gameBotId = commands.suggestions()[gameBot].id;
        // Completes the name with a space and remembers the bot behind it. That choice must last
        // while the arguments are typed after it.
        commands.applySuggestion(gameBot);
        QCOMPARE(editor.value(), u"/roll "_s);
        editor.textEdited(u"/roll 2d6"_s, 9);
        QCoro::waitFor(composer.sendDraft());
        // Still 1, the refusal from before: the same shared name now goes through without a
        // complaint.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(lastInteraction().value("commandId").toString(), gameBotId);
        QCOMPARE(lastInteraction().value("rawInput").toString(), u"/roll 2d6"_s);
        QTRY_VERIFY(demo.list(help).last().content.contains(u"rolled"_s));

        // A resolved command with a reply is refused; a name no bot has is an ordinary message.
        demo.store().setReplyTarget(help, demo.list(help).last());
        editor.textEdited(u"/remind 1h tea"_s, 14);
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last().first().toString(),
                 u"Slash commands cannot currently be used together with attachments or replies."_s);
        // The reply would otherwise go along with the next line. That line is expected to be an
        // ordinary message.
        composer.clearReply();
        editor.textEdited(u"/dance now"_s, 10);
        QCoro::waitFor(composer.sendDraft());
        QTRY_COMPARE(demo.list(help).last().content, u"/dance now"_s);
        // Unchanged since the refusal above, so an unknown command name raises no complaint.
        QCOMPARE(toasts.size(), 2);
    }

    void draftsStayWithTheirChannel() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        Composer& composer = *demo.session->messaging()->composer();
        // The timeline is not opened in this test; the composer works from its channel id alone.
        composer.setChannelId(general);
        MentionEditor& editor = *composer.editor();
        editor.textEdited(u"for general @ay"_s, 15);
        editor.applySuggestion(0);
        // The encoded form holds the mention as a token with its id. Saving only the visible text
        // would lose who was meant.
        const QString encoded = editor.encodedValue();
        QVERIFY(encoded.contains(u"<@"_s));
        composer.setChannelId(help);
        QCOMPARE(editor.value(), QString());
        editor.textEdited(u"for help"_s, 8);
        composer.setChannelId(general);
        // Switching back must restore the mention as such, not just its letters.
        QCOMPARE(editor.encodedValue(), encoded);
        QCOMPARE(composer.draftOf(help), u"for help"_s);
        // Stored at the switch, for this user.
        const QJsonObject stored =
            QJsonDocument::fromJson(demo.client.localStorage.getItem(u"zephrin.messaging.drafts"_s)->toUtf8())
                .object();
        // Saved under the channel id and beside the user's id, so that a draft can be matched to
        // its owner.
        QCOMPARE(stored.value("drafts").toObject().value(general).toString(), encoded);
        QCOMPARE(stored.value("userId").toString(), demo.session->account()->auth()->userId());
        // The next start of the views, for the same user, finds them.
        demo.session.reset();
        // The local storage belongs to the client, not to the session, so it outlives the reset
        // and the new session can read it.
        QVERIFY(demo.start(u"demo"_s));
        // Fetched anew, because the earlier composer and editor references ended with the old
        // session.
        Composer& restarted = *demo.session->messaging()->composer();
        restarted.setChannelId(help);
        QCOMPARE(restarted.editor()->value(), u"for help"_s);
        restarted.setChannelId(general);
        QCOMPARE(restarted.editor()->encodedValue(), encoded);
        // An explicit sign-out forgets them.
        QCoro::waitFor(demo.session->signOut());
        // The whole entry must be gone, not merely emptied.
        QVERIFY(!demo.client.localStorage.getItem(u"zephrin.messaging.drafts"_s));
    }

    void aChannelTheUserMayNotWriteInKeepsTheDraftAndSendsNothing() {
        MessagingClient ayse(m_service->baseUrl());
        QVERIFY(ayse.start(u"ayse.yilmaz"_s));
        const QString announcements = ayse.channelId(u"Zephrin Community"_s, u"announcements"_s);
        const QString general = ayse.channelId(u"Zephrin Community"_s, u"general"_s);
        Composer& composer = *ayse.session->messaging()->composer();
        composer.setChannelId(general);
        // A writable channel comes first, to show that the false below is due to the channel and
        // not to rights that were never loaded.
        QVERIFY(composer.mayWrite());
        composer.setChannelId(announcements);
        QVERIFY(!composer.mayWrite());
        composer.editor()->textEdited(u"kept for later"_s, 14);
        QVERIFY(!composer.canSend());
        const QString path = u"/api/channels/%1/messages"_s.arg(announcements);
        const int before = requestCount(u"POST"_s, path);
        // Called although canSend() is false, since the refusal must lie in the send itself and
        // not only in a disabled button.
        QCoro::waitFor(composer.sendDraft());
        QCOMPARE(requestCount(u"POST"_s, path), before);
        QCOMPARE(composer.draftOf(announcements), u"kept for later"_s);
    }

    void aMessageArrivingWhileTheHistoryIsHeldStaysListed() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        const QString path = u"/api/channels/%1/messages"_s.arg(help);
        hold(u"GET"_s, path);
        // Not open(), which would wait for a page that is being held.
        demo.timeline().setChannelId(help);
        QVERIFY(waitHeld(u"GET"_s, path));
        const QString live = post(help, u"while the page is on its way"_s);
        // The message is shown while the channel is still loading, without waiting for the page.
        QTRY_COMPARE(demo.copies(help, live), 1);
        release(u"GET"_s, path);
        QTRY_VERIFY(!demo.store().loading(help));
        QCOMPARE(demo.copies(help, live), 1);
        QCOMPARE(demo.list(help).last().id, live);
        // 50 from the page and the live one. The held answer was already made up when the message
        // was posted, so the page does not contain it and the merge has to keep it.
        QCOMPARE(demo.list(help).size(), 51);
    }

    void aLateFirstAnswerDoesNotReplaceTheNewerPage() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        const QString path = u"/api/channels/%1/messages"_s.arg(general);
        hold(u"GET"_s, path);
        demo.timeline().setChannelId(general); // A: its answer waits
        QVERIFY(waitHeld(u"GET"_s, path));
        QVERIFY(demo.open(help)); // B
        const QString newer = post(general, u"posted between the two loads"_s);
        // Completes although the first load is still held, so the two answers arrive in the
        // opposite order to their requests.
        QVERIFY(demo.open(general)); // A again: this page holds `newer`
        QCOMPARE(demo.list(general).last().id, newer);
        release(u"GET"_s, path); // the first answer, without `newer`, lands late
        QTest::qWait(300);
        QCOMPARE(demo.list(general).last().id, newer);
        QCOMPARE(demo.copies(general, newer), 1);
        // The late answer must not leave the channel marked as loading either.
        QVERIFY(!demo.store().loading(general));
    }

    void messagesSentDuringAHubDropAppearAfterTheReconnect() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        demo.timeline().reportViewport(true);
        // The reconnect waits at its negotiation until the message is posted.
        hold(u"POST"_s, u"/hubs/chat/negotiate"_s);
        QCOMPARE(m_control->post(u"/api/_test/hub/drop"_s, {{"username", "demo"}}).status, 200);
        // Waits until the client has noticed the drop. A message posted earlier might still arrive
        // over the old connection.
        QTRY_VERIFY(demo.session->connection()->status() != ConnectionStatus::Connected);
        const QString missed = post(general, u"sent while you were away"_s);
        QTest::qWait(200);
        // Proves that the message was really missed, so its later appearance must come from
        // catching up after the reconnect.
        QCOMPARE(demo.copies(general, missed), 0);
        release(u"POST"_s, u"/hubs/chat/negotiate"_s);
        // Allows 20 seconds, more than the default of the QTRY_ macros, because a reconnect may
        // wait between its attempts.
        QTRY_COMPARE_WITH_TIMEOUT(demo.session->connection()->status(), ConnectionStatus::Connected, 20000);
        QTRY_COMPARE(demo.copies(general, missed), 1);
        QCOMPARE(demo.list(general).last().id, missed);
    }

    void aFailedJumpShowsTheNewestPageWithoutHighlight() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        const QString newest = demo.list(general).last().id;
        // The oldest message of the loaded page is the target, far enough from the end to tell a
        // jump from the newest page.
        const QString target = demo.list(general).first().id;
        const QString contextPath = u"/api/channels/%1/messages/%2/context"_s.arg(general, target);
        QCOMPARE(
            m_control
                ->post(u"/api/_test/fail-next"_s, {{"method", "GET"}, {"path", contextPath}, {"status", 500}})
                .status,
            204);
        demo.store().queueJumpTarget({{}, general, target, u"reply"_s});
        QTRY_VERIFY(!demo.store().jumpLoading());
        // The jump ends first and the newest page may still be loading, so both are awaited before
        // the list is compared.
        QTRY_VERIFY(!demo.store().loading(general));
        QCOMPARE(demo.list(general).last().id, newest);
        QCOMPARE(demo.store().highlightedMessageId(), QString());
        QVERIFY(!demo.store().pendingJumpTarget());
        // The list must count as running up to the present again, as if no jump had been tried.
        QVERIFY(demo.timeline().reachesPresent());
    }

    void oneJumpQueuedTwiceMakesOneRequest() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        const QString target = demo.list(general).at(10).id;
        const QString contextPath = u"/api/channels/%1/messages/%2/context"_s.arg(general, target);
        hold(u"GET"_s, contextPath);
        const JumpTarget jump{{}, general, target, u"notification"_s};
        demo.store().queueJumpTarget(jump);
        // Makes sure the first jump is being served when the same one is queued again.
        QVERIFY(waitHeld(u"GET"_s, contextPath));
        demo.store().queueJumpTarget(jump);
        release(u"GET"_s, contextPath);
        QTRY_COMPARE(demo.store().highlightedMessageId(), target);
        // A second request would start only after the first answer, so it gets a moment to appear
        // before the count is read.
        QTest::qWait(200);
        QCOMPARE(requestCount(u"GET"_s, contextPath), 1);
    }

    void aLongChannelPagesBackAndJumpsFarBack() {
        MessagingClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString showcase = demo.channelId(u"Zephrin Community"_s, u"showcase"_s);
        const TestHttpReply filled =
            m_control->post(u"/api/_test/channels/%1/fill"_s.arg(showcase), {{"count", 10000}});
        QCOMPARE(filled.status, 200);
        QVERIFY(demo.open(showcase));
        QCOMPARE(demo.list(showcase).size(), 50);

        // Each older page continues exactly where the list begins.
        const QString historyPath = u"/api/channels/%1/messages"_s.arg(showcase);
        // Starts at 1 because open() has already loaded the newest page. With 50 on each page,
        // 10,000 messages take 200 pages.
        int pages = 1;
        while (demo.store().hasMore(showcase)) {
            const QString oldest = demo.store().oldestId(showcase);
            QCOMPARE(oldest, demo.list(showcase).first().id);
            const qsizetype before = demo.list(showcase).size();
            QCoro::waitFor(demo.timeline().loadOlderPage(showcase));
            QCOMPARE(demo.list(showcase).size(), before + 50);
            // The former first message now stands right behind the 50 new ones. Any overlap or gap
            // between two pages would move it.
            QCOMPARE(demo.list(showcase).at(50).id, oldest);
            ++pages;
        }
        QCOMPARE(pages, 200);
        // With both ends and the number of pages as expected, the whole history is loaded.
        QCOMPARE(demo.list(showcase).first().content, u"Filler 1"_s);
        QCOMPARE(demo.list(showcase).last().content, u"Filler 10000"_s);
        const int requests = requestCount(u"GET"_s, historyPath);
        // With nothing older left, asking for more must not reach the service.
        demo.timeline().loadOlder();
        QTest::qWait(100);
        QCOMPARE(requestCount(u"GET"_s, historyPath), requests);

        // A jump 5,000 back: the window around it, the target centred and highlighted, cleared
        // when its timer fires.
        const QString target = demo.list(showcase).at(5000).id;
        // Remembered while the full list is loaded, for the check after the return to the present.
        const QString newest = demo.list(showcase).last().id;
        QVERIFY(demo.open(demo.channelId(u"Zephrin Community"_s, u"general"_s)));
        QCOMPARE(demo.list(showcase).size(), 50); // off screen it keeps only its newest
        QVERIFY(demo.open(showcase));
        QSignalSpy centred(&demo.timeline(), &ChannelTimeline::highlightRequested);
        demo.store().queueJumpTarget({{}, showcase, target, u"reply"_s});
        QTRY_COMPARE(demo.store().highlightedMessageId(), target);
        QCOMPARE(demo.list(showcase).size(), 51);
        // The window holds 25 messages before the target, the target and 25 after it, 51 in all.
        QCOMPARE(demo.list(showcase).at(25).id, target);
        QCOMPARE(centred.size(), 1);
        // The signal carries the row of the target, which the view needs to bring it to the
        // centre.
        QCOMPARE(centred.first().first().toInt(), 25);
        QVERIFY(!demo.store().jumpLoading());
        // The window ends thousands of messages before the newest, so it must not pass for the
        // live end of the channel.
        QVERIFY(!demo.timeline().reachesPresent());
        // Nothing else may be waiting, so fireAll() below runs the highlight's timer alone.
        QCOMPARE(demo.timers.pending.size(), 1);
        QCOMPARE(demo.timers.pending.first().ms, ChannelTimeline::kHighlightMs);
        demo.timers.fireAll();
        QCOMPARE(demo.store().highlightedMessageId(), QString());

        // At the bottom of the window only the window is read; a live message past the gap is not.
        const QString windowEnd = demo.list(showcase).last().id;
        demo.timeline().reportViewport(true);
        QTRY_COMPARE(demo.unread().lastReadMessageId(showcase), windowEnd);
        const QString live = post(showcase, u"past the gap"_s);
        QTRY_COMPARE(demo.copies(showcase, live), 1);
        QTest::qWait(200);
        // The live message is listed right behind the window, but reading up to it would also mark
        // the messages in between as read. The window ends at row 5025 of 10,000, so 4,974 were
        // never shown.
        QCOMPARE(demo.unread().lastReadMessageId(showcase), windowEnd);

        // Back to the present: the newest page, read to its end.
        demo.timeline().jumpToPresent();
        QTRY_VERIFY(demo.timeline().reachesPresent());
        QTRY_COMPARE(demo.list(showcase).last().id, live);
        // The newest page holds 50 rows: the live message is at 49 and the former newest just
        // before it at 48.
        QCOMPARE(demo.list(showcase).at(48).id, newest);
        QTRY_COMPARE(demo.unread().lastReadMessageId(showcase), live);
    }
};

// Uses the full application object for the linked Qt modules. The sessions, the QTRY_ checks and
// QCoro::waitFor all depend on its event processing.
QTEST_MAIN(TestMessagingE2e)
#include "tst_messaging_e2e.moc"
