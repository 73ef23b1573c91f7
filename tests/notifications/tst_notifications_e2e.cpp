/*
 * Runs signed-in clients against a local service process and checks what users see of
 * notifications: the centre, tag counts, badges, read marks, desktop notices and saved
 * preferences. A typical case posts a message as another user through the service's test
 * endpoints, waits for the hub event to reach the client, then compares client state with the
 * requests the service recorded. A fake native host supplies the window state and records platform
 * calls, so desktop notices can be checked and clicked without a desktop. Effects that cross the
 * network are polled with a timeout, while effects the client must show at once are compared
 * directly.
 */
#include "community/unread_store.h"
#include "core/shell.h"
#include "frame/server_dock.h"
#include "session_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The native host as the notifications see it: window state set by the test, every platform
// call recorded, clicks on desktop notifications sent by the test.
class FakeHost : public Shell {
public:
    // The flags are read anew at each platform query, so a case can change them while the client
    // runs. The defaults describe a window in front with notifications allowed.
    bool focused = true;
    bool visible = true;
    bool minimized = false;
    bool notificationsAllowed = true;
    // Each platform call in order, named "family.command", with its arguments. shown() and
    // windowActions() are worked out from this list, so clearing it makes both start over.
    QList<QPair<QString, QJsonObject>> calls;

    bool isDesktopShell() const override { return true; }
    QCoro::Task<ShellResult> invoke(QString command, QJsonObject) override {
        // Commands on this path are not recorded and all get the same kind of answer,
        // "unavailable: " followed by the command's name.
        co_return u"unavailable: "_s + command;
    }
    ShellResult invokePlatform(const QString& family, const QString& command,
                               const QJsonObject& arguments) override {
        // Recorded before it is answered, so queries are in the list as well as actions.
        calls.append({family + u'.' + command, arguments});
        if (command == u"is_focused")
            return QJsonValue(focused);
        if (command == u"is_visible")
            return QJsonValue(visible);
        if (command == u"is_minimized")
            return QJsonValue(minimized);
        if (command == u"is_permission_granted")
            return QJsonValue(notificationsAllowed);
        // This one answers with a word, not with a bool as is_permission_granted does. Both follow
        // the same flag, so asking never turns a refusal into a grant.
        if (command == u"request_permission")
            return QJsonValue(notificationsAllowed ? u"granted"_s : u"denied"_s);
        // Showing the window changes what later queries report. Focus is left alone: set_focus is
        // recorded but does not set the focused flag.
        if (command == u"show") {
            visible = true;
            minimized = false;
        }
        // Everything else, notify and set_focus among them, is recorded and answered with a JSON
        // null.
        return QJsonValue(QJsonValue::Null);
    }
    QList<QJsonObject> shown() const {
        QList<QJsonObject> list;
        for (const auto& [name, arguments] : calls) {
            if (name == u"notification.notify")
                list.append(arguments);
        }
        return list;
    }
    QStringList windowActions() const {
        QStringList list;
        for (const auto& call : calls) {
            // Leaves out the is_ queries, so that only calls that act on the window remain:
            // window.is_visible followed by window.show gives just window.show.
            if (call.first.startsWith(u"window.") && !call.first.startsWith(u"window.is_"))
                list.append(call.first);
        }
        return list;
    }
    void click(const QJsonObject& extra) {
        // Emits the event the client listens for on a click. The extra object is the target JSON
        // that was handed over with the desktop notice.
        emit event(u"zephrin://notification-action"_s,
                   QJsonObject{{"actionId", "default"}, {"extra", extra}});
    }
};

// A signed-in client whose timeline follows the open channel, as the view makes it.
struct NotifiedClient : SessionClient {
    using SessionClient::SessionClient;

    bool start(Shell* shell = nullptr) {
        if (!SessionClient::start(u"demo"_s, {}, shell))
            return false;
        // The session is the context object, so the connection ends with it and the lambda cannot
        // run on a session that is gone. It is made after the sign-in because it needs the
        // session's community store.
        QObject::connect(&community(), &CommunityStore::activeTextChannelIdChanged, session.get(), [this] {
            session->messaging()->timeline()->setChannelId(community().activeTextChannelId());
        });
        return true;
    }
    // These accessors go through session without a check, so they are for use after start() has
    // succeeded.
    Notifications& notifications() const { return *session->notifications(); }
    NotificationCenterStore& center() const { return *notifications().center(); }
    QString userId() const { return session->account()->auth()->userId(); }
    bool openServer(const QString& name) {
        // waitFor runs an event loop until the server has been opened, so hub events can be
        // handled during this call too.
        return QCoro::waitFor(session->community()->loader()->openServer(serverId(name)));
    }
    bool lists(const QString& notificationId) const {
        return center().notification(notificationId) != nullptr;
    }
};

} // namespace

// Notifications between users through the local service and its hub: the centre, tag counts,
// badges, marking read, desktop notifications through the host and the way back from them.
class TestNotificationsE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Talks to the service outside any client session. Declared after the service, so it is
    // destroyed before it, the same order cleanup() uses.
    std::unique_ptr<TestHttpClient> m_control;

    // A message by another user in a channel, through the service's own rules.
    QString post(const QString& channelId, const QString& author, const QString& content) {
        const TestHttpReply reply = m_control->post(u"/api/_test/channels/%1/messages"_s.arg(channelId),
                                                    {{"authorUsername", author}, {"content", content}});
        // Any status but 201 gives an empty string, which lets a case stop at the post instead of
        // waiting 20 seconds for an entry that cannot come.
        return reply.status == 201 ? reply.json().value("id").toString() : QString();
    }
    // How many requests with this method and path the service has received. The total includes
    // those made while signing in or opening a channel, so cases mostly take a count first and
    // compare the difference.
    int requestCount(const QString& method, const QString& path) {
        return m_control->get(u"/api/_test/request-count?method=%1&path=%2"_s.arg(method, path))
            .json()
            .value("count")
            .toInt();
    }
    QJsonObject lastBody(const QString& method, const QString& path) {
        const TestHttpReply reply =
            m_control->get(u"/api/_test/last-request?method=%1&path=%2"_s.arg(method, path));
        // The recorded body arrives as a string inside the reply's JSON and is parsed a second
        // time. A missing or malformed body gives an empty object.
        return QJsonDocument::fromJson(reply.json().value("body").toString().toUtf8()).object();
    }
    // The newest listed entry about a message, once it arrived.
    static QString entryFor(const NotificationCenterStore& center, const QString& messageId) {
        // An empty result means the entry is not listed yet, so callers can poll this.
        for (const Notification& n : center.notifications()) {
            if (n.messageId == messageId)
                return n.id;
        }
        return {};
    }

private slots:
    void init() {
        // Each case on fresh demo data: counts are compared exactly.
        m_service = std::make_unique<LocalServiceProcess>(
            QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s, u"--send-burst-limit"_s, u"0"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        // The base URL is read once the process has started, so this has to come after the start
        // check.
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }
    void cleanup() {
        // The client goes first, while the service it talks to still exists.
        m_control.reset();
        m_service.reset();
    }

    void theCentreStartsFromTheService() {
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start());
        QVERIFY(demo.center().hydrated());
        // These figures belong to the demo seed: eight entries, six of them unread. Changing the
        // seed means changing them here.
        QCOMPARE(demo.center().unreadCount(), 6);
        QCOMPARE(demo.center().notifications().size(), 8);
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QCOMPARE(demo.center().channelTagCount(general), 2);
        // Home badge: the centre's unread count plus every channel's unread messages.
        QVERIFY(demo.session->frame()->serverDock()->homeBadge() != QString());
        QCOMPARE(demo.session->notifications()->list()->count(), 8);
    }

    void aMentionReachesBothClientsAndOpeningTheChannelReadsIt() {
        FakeHost host;
        NotifiedClient first(m_service->baseUrl());
        NotifiedClient second(m_service->baseUrl());
        QVERIFY(first.start(&host));
        QVERIFY(second.start());
        // Moves the first client to another server, so that the mention lands in a channel that is
        // not on screen and has to be counted.
        QVERIFY(first.openServer(u"Game Night"_s));
        const QString general = first.channelId(u"Zephrin Community"_s, u"general"_s);
        const int unreadBefore = first.center().unreadCount();
        const int tagsBefore = first.center().channelTagCount(general);

        const QString messageId =
            post(general, u"jonas.berg"_s, u"<@%1> are you around?"_s.arg(first.userId()));
        QVERIFY(!messageId.isEmpty());
        // The entry and the tag count are waited for separately, so the case does not depend on
        // both changing at the same moment.
        QTRY_VERIFY_WITH_TIMEOUT(!entryFor(first.center(), messageId).isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(first.center().channelTagCount(general), tagsBefore + 1, 20000);
        QCOMPARE(first.center().unreadCount(), unreadBefore + 1);
        QCOMPARE(first.center().badge(), QString::number(unreadBefore + 1));
        // Both clients are signed in as the same user, so the second hears of the mention over its
        // own connection.
        QTRY_COMPARE_WITH_TIMEOUT(second.center().unreadCount(), unreadBefore + 1, 20000);
        // The window is in front, so no desktop notification.
        QVERIFY(host.shown().isEmpty());

        const int postsBefore = requestCount(u"POST"_s, u"/api/notifications/read"_s);
        QVERIFY(first.openServer(u"Zephrin Community"_s));
        // Counts the channel's unread entries of whatever kind, which need not equal its tag
        // count.
        const auto unreadIn = [&](const QString& channelId) {
            return int(
                std::count_if(first.center().notifications().begin(), first.center().notifications().end(),
                              [&](const Notification& n) { return !n.isRead && n.channelId == channelId; }));
        };
        const int unreadInGeneral = unreadIn(general);
        // At least the old tags and the new mention; unread entries of other kinds in the channel
        // may add to that.
        QVERIFY(unreadInGeneral >= tagsBefore + 1);
        first.session->frame()->navigation()->selectChannel(general);
        // At once on this client: the entries are read and the tag count is gone.
        QCOMPARE(unreadIn(general), 0);
        // Compared without waiting: the client must update itself before the service answers. With
        // 6 unread before, the mention makes 7, and if 3 of them belong to the channel, 4 must
        // remain.
        QCOMPARE(first.center().channelTagCount(general), 0);
        QCOMPARE(first.center().unreadCount(), unreadBefore + 1 - unreadInGeneral);
        // Exactly one request is expected for the whole channel. Its body names the channel rather
        // than listing entry ids.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(u"POST"_s, u"/api/notifications/read"_s), postsBefore + 1,
                                  20000);
        QCOMPARE(lastBody(u"POST"_s, u"/api/notifications/read"_s), (QJsonObject{{"channelId", general}}));
        // The other client hears it from the service.
        QTRY_COMPARE_WITH_TIMEOUT(second.center().channelTagCount(general), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(second.center().unreadCount(), first.center().unreadCount(), 20000);
    }

    // A mention in the channel on screen: seen when the window is in front, else listed and
    // shown on the desktop.
    void aMentionInTheOpenChannel_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("seen");
        // Only a window that is focused, visible and not minimised counts as in front. Each of the
        // other rows fails at least one of these, and the last one fails on focus alone.
        QTest::newRow("in front") << true << true << false << true;
        QTest::newRow("hidden") << false << false << false << false;
        QTest::newRow("minimised") << false << true << true << false;
        QTest::newRow("behind another window") << false << true << false << false;
    }
    void aMentionInTheOpenChannel() {
        QFETCH(bool, focused);
        QFETCH(bool, visible);
        QFETCH(bool, minimized);
        QFETCH(bool, seen);
        FakeHost host;
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start(&host));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        // The channel is opened while the host still reports its default state, a window in front.
        // The row's window state is set afterwards, so it affects the mention and not this step.
        demo.session->frame()->navigation()->selectChannel(general);
        // The channel's own read mark has reached the service before the mention comes.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(u"POST"_s, u"/api/notifications/read"_s), 1, 20000);
        host.focused = focused;
        host.visible = visible;
        host.minimized = minimized;
        // Taken after the channel's own read mark has arrived; otherwise that request could be
        // mistaken for one caused by the mention.
        const int postsBefore = requestCount(u"POST"_s, u"/api/notifications/read"_s);

        // The markup and the ampersand are there to show that the text reaches the desktop notice
        // unchanged.
        const QString messageId =
            post(general, u"jonas.berg"_s, u"<@%1> look <b>here</b> & now"_s.arg(demo.userId()));
        if (seen) {
            QTRY_COMPARE_WITH_TIMEOUT(requestCount(u"POST"_s, u"/api/notifications/read"_s), postsBefore + 1,
                                      20000);
            // A mention that is seen on arrival is marked by its own id, unlike opening a channel,
            // which sends the channel id.
            const QJsonArray posted =
                lastBody(u"POST"_s, u"/api/notifications/read"_s).value("notificationIds").toArray();
            QCOMPARE(posted.size(), 1);
            // A seen mention is not added to the centre at all, rather than added and then marked
            // as read.
            QVERIFY(entryFor(demo.center(), messageId).isEmpty());
            // The service's counts settle back to none for the channel.
            QTRY_COMPARE_WITH_TIMEOUT(demo.center().channelTagCount(general), 0, 20000);
            QVERIFY(host.shown().isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!entryFor(demo.center(), messageId).isEmpty(), 20000);
        // The entry and the notice are both expected, and exactly one notice.
        QTRY_COMPARE_WITH_TIMEOUT(host.shown().size(), 1, 20000);
        const QJsonObject shown = host.shown().first();
        // The post named the author by username; the title has the display name. In the body the
        // mention token has become the user's name.
        QCOMPARE(shown.value("title").toString(), u"Jonas Berg · Zephrin Community"_s);
        QCOMPARE(shown.value("body").toString(), u"#general: @Demo User look <b>here</b> & now"_s);
        QCOMPARE(shown.value("actionTypeId").toString(), u"zephrin-notification-actions"_s);
        // Grouped by channel id, so several notices from one channel share a group.
        QCOMPARE(shown.value("group").toString(), general);
        const QJsonObject extra = shown.value("extra").toObject();
        QCOMPARE(extra.value("kind").toString(), u"notification"_s);
        // The extra object carries the message id, which is what lets a later click find the
        // message.
        QCOMPARE(extra.value("messageId").toString(), messageId);
        // An unseen mention must not be marked as read, even though its channel is the open one.
        QCOMPARE(requestCount(u"POST"_s, u"/api/notifications/read"_s), postsBefore);
    }

    void withoutPermissionNothingIsShownButTheEntryIsListed() {
        FakeHost host;
        host.notificationsAllowed = false;
        // Out of focus, so that permission is the one thing that keeps the notice from being
        // shown.
        host.focused = false;
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start(&host));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        // The handler below is a plain function pointer and cannot capture, so it writes to a
        // static list. The list outlives a run of this case and is therefore cleared first.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                    const QString& message) {
            if (QByteArray(context.category) == "zephrin.notifications")
                logged.append(message);
        });
        // Puts the earlier handler back on each way out, including the early return of a failed
        // check.
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        const QString messageId = post(general, u"jonas.berg"_s, u"<@%1> hi"_s.arg(demo.userId()));
        const QString secondId = post(general, u"jonas.berg"_s, u"<@%1> hello?"_s.arg(demo.userId()));
        QTRY_VERIFY_WITH_TIMEOUT(!entryFor(demo.center(), messageId).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!entryFor(demo.center(), secondId).isEmpty(), 20000);
        QVERIFY(host.shown().isEmpty());
        // One line for the two, and again once notifications were allowed in between.
        QCOMPARE(logged.size(), 1);
        // The refusal is logged once per stretch without permission: two refused mentions give one
        // line, the allowed one ends the stretch, and the next refusal gives the second line.
        host.notificationsAllowed = true;
        const QString allowedId = post(general, u"jonas.berg"_s, u"<@%1> now?"_s.arg(demo.userId()));
        QTRY_COMPARE_WITH_TIMEOUT(host.shown().size(), 1, 20000);
        host.notificationsAllowed = false;
        post(general, u"jonas.berg"_s, u"<@%1> gone again"_s.arg(demo.userId()));
        QTRY_COMPARE_WITH_TIMEOUT(logged.size(), 2, 20000);
        QVERIFY(!allowedId.isEmpty());
        // Permission was asked for at this notification.
        QVERIFY(std::any_of(host.calls.begin(), host.calls.end(), [](const auto& call) {
            return call.first == u"notification.request_permission";
        }));
    }

    void theUsersOwnActionsRaiseNothing() {
        FakeHost host;
        // With the window out of focus a notice would be due, so an empty list shows that the
        // entry was dropped and not just judged as seen.
        host.focused = false;
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start(&host));
        const int before = demo.center().notifications().size();
        // The service never sends these; a payload naming the user as actor is dropped anyway.
        demo.session->hub()->events().dispatch(
            u"NotificationCreated"_s,
            QJsonArray{QJsonObject{
                {"id", "self-1"},
                {"type", "message_reacted"},
                {"isRead", false},
                {"createdAt", "2026-12-01T10:00:00Z"},
                {"actor", QJsonObject{{"userId", demo.userId()}, {"displayName", "Demo User"}}}}});
        // The event was fed straight into the client's hub. It has an id, a type, a date and an
        // unread flag like any other; what sets it apart is that the actor's id is the signed-in
        // user's.
        QCOMPARE(demo.center().notifications().size(), before);
        QVERIFY(host.shown().isEmpty());
    }

    void clickingADesktopNotificationOpensItsMessage() {
        FakeHost host;
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start(&host));
        // Another server is open, so the click has to change both server and channel to reach the
        // message.
        QVERIFY(demo.openServer(u"Game Night"_s));
        host.visible = false;
        host.focused = false;
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        const QString messageId = post(general, u"jonas.berg"_s, u"<@%1> see this"_s.arg(demo.userId()));
        QTRY_COMPARE_WITH_TIMEOUT(host.shown().size(), 1, 20000);
        const QString entryId = entryFor(demo.center(), messageId);
        QVERIFY(!demo.center().notification(entryId)->isRead);
        // Forgets the calls made so far, so that windowActions() holds only what the clicks cause.
        host.calls.clear();

        // The entry id is real and only the kind is wrong, so the refusal must come from the kind.
        host.click(QJsonObject{{"kind", "other"}, {"notificationId", entryId}});
        QVERIFY(host.windowActions().isEmpty()); // not a target: nothing happens
        // Built by the same code that makes a notice's target, so this click carries a target in
        // the client's own format.
        const QJsonObject extra = NotificationTarget::of(*demo.center().notification(entryId)).toJson();
        host.click(extra);
        // The order matters: a hidden window has to be shown before it is given focus.
        QCOMPARE(host.windowActions(),
                 (QStringList{u"window.show"_s, u"window.set_focus"_s, u"window.request_user_attention"_s}));
        ChannelMessageStore& messages = *demo.session->messaging()->channelMessages();
        // The highlight is waited for first; by the time it is set, the server, channel and
        // workspace must already have changed, so they are compared without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(messages.highlightedMessageId(), messageId, 20000);
        QCOMPARE(demo.community().activeServerId(), demo.serverId(u"Zephrin Community"_s));
        QCOMPARE(demo.community().activeChannelId(), general);
        QCOMPARE(demo.session->frame()->workspace()->activeWorkspace(), WorkspaceStore::Server);
        // Opened through the channel list's path: the channel and its entries are read.
        QVERIFY(demo.center().notification(entryId)->isRead);
        QCOMPARE(demo.center().channelTagCount(general), 0);

        // After a sign-out a click leads nowhere and leaves the window as it is.
        QCoro::waitFor(demo.session->signOut());
        host.calls.clear();
        // The same target that worked above, so the sign-out is the only thing that differs.
        host.click(extra);
        QVERIFY(host.windowActions().isEmpty());
    }

    void openingAnEntryReadsItAndLeadsToItsChannel() {
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start());
        // A server other than the open one.
        QString entryId;
        QString critique;
        // Picks the entry by channel name from the demo data. If several match, the last one in
        // the list is used; if none does, the check below stops the case.
        for (const Notification& n : demo.center().notifications()) {
            if (n.channelName == u"critique") {
                entryId = n.id;
                critique = n.channelId;
            }
        }
        QVERIFY(!entryId.isEmpty());
        const int unread = demo.center().unreadCount();
        // Opens the centre, so that the check after openEntry() shows it being closed.
        demo.notifications().toggleCenter();
        demo.notifications().openEntry(entryId);
        QVERIFY(!demo.notifications().centerOpen());
        QVERIFY(demo.center().notification(entryId)->isRead);
        // Exactly one less: the entry was unread until now, and no other entry changed along with
        // it.
        QCOMPARE(demo.center().unreadCount(), unread - 1);
        // Getting there needs requests to the service, so the channel and then the highlighted
        // message are waited for, unlike the read mark above.
        QTRY_COMPARE_WITH_TIMEOUT(demo.community().activeChannelId(), critique, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !demo.session->messaging()->channelMessages()->highlightedMessageId().isEmpty(), 20000);
    }

    void markingAllReadClearsEverything() {
        NotifiedClient first(m_service->baseUrl());
        NotifiedClient second(m_service->baseUrl());
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.notifications().markAllRead();
        // This client clears its counts at once; the second one follows when the service tells it.
        QCOMPARE(first.center().unreadCount(), 0);
        QVERIFY(first.center().channelTagCounts().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(second.center().unreadCount(), 0, 20000);
        // Read after the second client has changed, which shows that the request has reached the
        // service.
        QCOMPARE(lastBody(u"POST"_s, u"/api/notifications/read"_s), (QJsonObject{{"markAll", true}}));
    }

    void aSignOutDropsTheCentreStillOnItsWay() {
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start());
        // Makes the service keep back its answer to this request. Set after the sign-in, whose own
        // load would otherwise be held as well.
        QCOMPARE(
            m_control->post(u"/api/_test/hold"_s, {{"method", "GET"}, {"path", "/api/notifications"}}).status,
            204);
        bool done = false;
        // The coroutine outlives the lambda object, which is gone at the end of this statement.
        // Captures would go with it, so what the body needs is passed as parameters, which the
        // coroutine frame keeps.
        [](Notifications& notifications, bool& done) -> QCoro::Task<> {
            co_await notifications.loadCenter();
            done = true;
        }(demo.notifications(), done);
        // Waits until the request is held at the service, so the sign-out really falls between
        // request and answer.
        QTRY_VERIFY_WITH_TIMEOUT(m_control->get(u"/api/_test/held?method=GET&path=/api/notifications"_s)
                                         .json()
                                         .value("count")
                                         .toInt() > 0,
                                 20000);
        QCoro::waitFor(demo.session->signOut());
        QVERIFY(!demo.center().hydrated());
        QCOMPARE(m_control->post(u"/api/_test/release"_s, {{"method", "GET"}, {"path", "/api/notifications"}})
                     .status,
                 200);
        // The load must still finish after its answer has become useless. Only then do the checks
        // below show that the late answer was not put into the centre.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(!demo.center().hydrated());
        QVERIFY(demo.center().notifications().isEmpty());
    }

    void theMentionSwitchSavesOrComesBack() {
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start());
        NotificationPreferences& preferences = *demo.notifications().preferences();
        const QString serverId = demo.community().activeServerId();
        const QString path = u"/api/servers/%1/membership/mentions"_s.arg(serverId);
        QVERIFY(preferences.serverMentionsEnabled(serverId));

        QSignalSpy failed(&preferences, &NotificationPreferences::failed);
        // Makes one PUT to this path fail with status 500. The count of 1 lets the second attempt
        // below through.
        QCOMPARE(m_control
                     ->post(u"/api/_test/fail-next"_s,
                            {{"method", "PUT"}, {"path", path}, {"status", 500}, {"count", 1}})
                     .status,
                 204);
        preferences.setServerMentionsEnabled(serverId, false);
        // Shown at once, and the switch waits for the answer.
        QVERIFY(!preferences.serverMentionsEnabled(serverId));
        QCOMPARE(preferences.mentionsSavingServerId(), serverId);
        // The failure message marks the answer's arrival; by then the old value must be back and
        // the switch free again.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(failed.first().first().toString(), u"The mention preference could not be saved"_s);
        QVERIFY(preferences.serverMentionsEnabled(serverId));
        QVERIFY(preferences.mentionsSavingServerId().isEmpty());

        preferences.setServerMentionsEnabled(serverId, false);
        // The saving id is cleared on success and on failure alike. The value staying off and the
        // failure count staying at 1 are what show that this attempt was saved.
        QTRY_VERIFY_WITH_TIMEOUT(preferences.mentionsSavingServerId().isEmpty(), 20000);
        QVERIFY(!preferences.serverMentionsEnabled(serverId));
        QCOMPARE(lastBody(u"PUT"_s, path), (QJsonObject{{"mentionsEnabled", false}}));
        QCOMPARE(failed.count(), 1);
    }

    void channelLevelAndMuteGoToTheService() {
        NotifiedClient demo(m_service->baseUrl());
        QVERIFY(demo.start());
        NotificationPreferences& preferences = *demo.notifications().preferences();
        QSignalSpy succeeded(&preferences, &NotificationPreferences::succeeded);
        QSignalSpy failed(&preferences, &NotificationPreferences::failed);
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);

        preferences.setChannelLevel(general, u"MentionsOnly"_s);
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, 20000);
        QCOMPARE(succeeded.last().first().toString(), u"You will only be notified for mentions."_s);
        QCOMPARE(lastBody(u"PUT"_s, u"/api/channels/%1/notification-preference"_s.arg(general)),
                 (QJsonObject{{"level", "MentionsOnly"}}));

        // Taken before the request, so the mute's end can be measured from here.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        preferences.muteChannel(general, u"h1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 2, 20000);
        QCOMPARE(succeeded.last().first().toString(), u"Muted for 1 hour."_s);
        const QString mutedUntil =
            lastBody(u"PUT"_s, u"/api/channels/%1/mute"_s.arg(general)).value("mutedUntil").toString();
        QVERIFY2(mutedUntil.endsWith(u'Z'), qPrintable(mutedUntil));
        // One hour is 3600 seconds. One second less is accepted because fractions may be lost:
        // from 10:00:00.9 to 11:00:00 is 3599 whole seconds. The upper limit leaves a minute for a
        // slow run.
        const qint64 ahead = before.secsTo(QDateTime::fromString(mutedUntil, Qt::ISODateWithMs));
        QVERIFY2(ahead >= 3599 && ahead <= 3660, qPrintable(mutedUntil));

        preferences.muteChannel(general, u"clear"_s);
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 3, 20000);
        // Lifting the mute sends an explicit null; isNull() would be false if the key were
        // missing.
        QVERIFY(lastBody(u"PUT"_s, u"/api/channels/%1/mute"_s.arg(general)).value("mutedUntil").isNull());

        // A channel the service does not know: the failure text.
        preferences.setChannelLevel(u"no-such-channel"_s, u"Nothing"_s);
        // The spy counts add up over the case, so this 1 also shows that none of the three earlier
        // changes failed.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(failed.first().first().toString(), u"Could not update notification preference."_s);
        preferences.muteChannel(u"no-such-channel"_s, u"forever"_s);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 20000);
        QCOMPARE(failed.last().first().toString(), u"Could not update mute preference."_s);
    }
};

QTEST_GUILESS_MAIN(TestNotificationsE2e)
#include "tst_notifications_e2e.moc"
