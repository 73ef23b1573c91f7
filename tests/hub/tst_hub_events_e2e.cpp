/*
 * Runs session clients against a real service process and checks that a change made by one user
 * shows up in another user's stores. One service with demo data is started once and shared by the
 * cases, so a server renamed or deleted by one case stays that way for the next. Each case starts
 * its own clients, acts through the HTTP API, the hub or the test endpoints, and then polls with
 * the QTRY macros, because hub events arrive asynchronously. A separate control client signs in as
 * other users, sends raw hub events and reads the service's log of group actions.
 */
#include "hub/realtime_hub.h"
#include "session_client.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The session client and, for presence, a member's status as this user sees it.
struct PresenceClient : SessionClient {
    using SessionClient::SessionClient;

    // Gives an empty string when no member has that name, so a comparison with an expected status
    // fails cleanly.
    QString memberStatus(const QString& serverId, const QString& username) const {
        for (const MemberRecord& m : community().members(serverId)) {
            if (m.username == username)
                return m.status;
        }
        return {};
    }
};

} // namespace

// Changes made by one signed-in user reach another user's stores through the hub.
class TestHubEventsE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Declared after the service, so it is destroyed before the process it talks to.
    std::unique_ptr<TestHttpClient> m_control;

    // The reply's status is not examined here; a caller notices a failed login through the status
    // of its next request.
    QJsonObject signIn(const QString& username) {
        return m_control
            ->post(u"/api/auth/login"_s, {{"identifier", username}, {"password", "demo-password"}})
            .json();
    }
    QJsonArray groupLog(const QString& username) {
        return m_control->get(u"/api/_test/hub/group-log?username="_s + username).jsonArray();
    }
    // Fetches the log anew on each call, which is what lets QTRY_VERIFY poll it. Action and group
    // must match within the same entry.
    bool logHas(const QString& username, const QString& action, const QString& group) {
        for (const QJsonValue& entry : groupLog(username)) {
            if (entry[u"action"_s].toString() == action && entry[u"group"_s].toString() == group)
                return true;
        }
        return false;
    }
    TestHeaders bearer(const QJsonObject& session) {
        return {{"Authorization", "Bearer " + session.value("accessToken").toString().toUtf8()}};
    }

private slots:
    void initTestCase() {
        // The control client below needs the base URL of a running service, so the start comes
        // first. If it fails, Qt Test runs none of the cases.
        m_service =
            std::make_unique<LocalServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void presenceAndServerChangesArriveLive() {
        PresenceClient demo(m_service->baseUrl());
        PresenceClient ayse(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        QVERIFY(ayse.start(u"ayse.yilmaz"_s));
        const QString community = demo.serverId(u"Zephrin Community"_s);
        // Neither client has opened a server by hand, so start() alone must have made this one
        // active in both.
        QCOMPARE(demo.community().activeServerId(), community);
        QCOMPARE(ayse.community().activeServerId(), community);

        // A presence change of one client reaches the other's member list.
        QCOMPARE(demo.memberStatus(community, u"ayse.yilmaz"_s), u"online"_s);
        // The request goes out through ayse's client while the check reads demo's store, so a
        // local update in the sending client cannot satisfy it.
        const ApiResult changed =
            QCoro::waitFor(ayse.client.api.patch(u"/users/me"_s, QJsonObject{{"status", "dnd"}}));
        QVERIFY(changed.ok());
        QTRY_COMPARE(demo.memberStatus(community, u"ayse.yilmaz"_s), u"dnd"_s);

        // A server update through the API reloads the server for everyone in its group.
        const ApiResult renamed = QCoro::waitFor(
            demo.client.api.patch(u"/servers/"_s + community, QJsonObject{{"name", "Zephrin Commons"}}));
        QVERIFY(renamed.ok());
        QTRY_COMPARE(ayse.community().server(community)->name, u"Zephrin Commons"_s);
        // The reload must replace the server's data without moving the user away from it.
        QCOMPARE(ayse.community().activeServerId(), community);
    }

    void aRemovedServerDisappearsWithItsGroupsLeft() {
        PresenceClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString lounge = demo.serverId(u"Open Source Lounge"_s);
        QVERIFY(!lounge.isEmpty());
        // The server is opened and its group joined first, so that the deletion has something to
        // take away on both counts.
        QVERIFY(QCoro::waitFor(demo.session->community()->loader()->openServer(lounge)));
        QTRY_VERIFY(demo.session->hub()->runtime().joinedServerIds.contains(lounge));

        // Another user deletes the server, so demo's client makes no request from which it could
        // learn of the removal.
        const TestHttpReply deleted =
            m_control->deleteResource(u"/api/servers/"_s + lounge, bearer(signIn(u"liam_oconnor"_s)));
        QCOMPARE(deleted.status, 204);
        QTRY_VERIFY(!demo.community().server(lounge));
        QVERIFY(demo.community().activeServerId().isEmpty());
        QTRY_VERIFY(!demo.session->hub()->runtime().joinedServerIds.contains(lounge));
        // Checked without polling: once the joined id is gone, the client must no longer want the
        // group either.
        QVERIFY(!demo.session->hub()->runtime().desiredServerIds.contains(lounge));
        // The client's own sets are not enough; the service has to have seen the leave as well.
        QTRY_VERIFY(logHas(u"demo"_s, u"leave"_s, u"server:"_s + lounge));
    }

    // Payloads the service would never send change nothing and keep the connection up; a
    // well-formed event sent right after them is still applied.
    void oddPayloadsAreReadTolerantly() {
        PresenceClient kwame(m_service->baseUrl());
        QVERIFY(kwame.start(u"kwame"_s));
        // The first server opened at start; an earlier case may have renamed it.
        const QString community = kwame.community().activeServerId();
        QVERIFY(!community.isEmpty());
        const qsizetype serverCount = kwame.community().servers().size();
        // In turn: no argument, a number, a string, a null, and an object whose id has the wrong
        // type.
        const QList<QJsonArray> oddArguments{QJsonArray{}, QJsonArray{42}, QJsonArray{u"text"_s},
                                             QJsonArray{QJsonValue()},
                                             QJsonArray{QJsonObject{{"serverId", 7}}}};
        QStringList events = kwame.session->hub()->events().eventNames();
        // Kept out of the loop, so this case says nothing about odd payloads for this event.
        events.removeAll(u"PlatformAccessRevoked"_s);
        events << u"TypingStarted"_s << u"ConversationTypingStarted"_s << u"NoSuchEvent"_s;
        for (const QString& event : events) {
            for (const QJsonArray& arguments : oddArguments) {
                const TestHttpReply sent =
                    m_control->post(u"/api/_test/hub/invoke"_s,
                                    {{"username", "kwame"}, {"event", event}, {"arguments", arguments}});
                QVERIFY2(sent.status == 204, sent.describe().constData());
            }
        }
        // Posted after the last odd payload, so waiting for the idle status gives a definite point
        // at which to check that nothing else changed.
        const TestHttpReply marker = m_control->post(
            u"/api/_test/hub/invoke"_s,
            {{"username", "kwame"},
             {"event", "PresenceChanged"},
             {"arguments", QJsonArray{QJsonObject{{"userId", kwame.session->account()->auth()->userId()},
                                                  {"status", "idle"}}}}});
        QCOMPARE(marker.status, 204);
        QTRY_COMPARE(kwame.memberStatus(community, u"kwame"_s), u"idle"_s);
        QCOMPARE(kwame.session->connection()->statusText(), u"connected"_s);
        QCOMPARE(kwame.community().servers().size(), serverCount);
    }

    void aRevokedPlatformAccessSignsOut() {
        PresenceClient mateo(m_service->baseUrl());
        QVERIFY(mateo.start(u"mateo"_s));
        QVERIFY(mateo.session->account()->auth()->isAuthenticated());
        const TestHttpReply banned =
            m_control->post(u"/api/_test/users/mateo/platform-ban"_s, {{"banned", true}});
        QVERIFY2(banned.status == 204 || banned.status == 200, banned.describe().constData());
        // Only the sign-in state is polled. The stored token and the server list must already be
        // cleared when it drops.
        QTRY_VERIFY(!mateo.session->account()->auth()->isAuthenticated());
        QVERIFY(!mateo.client.tokens.readAccessToken());
        QVERIFY(mateo.community().servers().isEmpty());
    }

    // Hub groups follow membership: a stranger cannot listen to a server it does not belong to.
    void strangersCannotJoinAServerGroup() {
        PresenceClient priya(m_service->baseUrl());
        QVERIFY(priya.start(u"priya.nair"_s));
        // Priya is not in Game Night; its id comes from a member's list.
        QVERIFY(priya.serverId(u"Game Night"_s).isEmpty());
        PresenceClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString id = demo.serverId(u"Game Night"_s);
        QVERIFY(!id.isEmpty());
        // Asks for the group directly by id, since the server is not in Priya's own list.
        priya.session->hub()->joinServer(id);
        // Waiting for the logged refusal comes first; without it the next check would pass simply
        // because no answer had arrived yet.
        QTRY_VERIFY(logHas(u"priya.nair"_s, u"refused"_s, u"server:"_s + id));
        QVERIFY(!priya.session->hub()->runtime().joinedServerIds.contains(id));
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHubEventsE2e)
#include "tst_hub_events_e2e.moc"
