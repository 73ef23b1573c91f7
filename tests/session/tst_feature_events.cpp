/*
 * Sends named realtime events with JSON payloads through the client's event table and checks what
 * the community, voice, auth and unread stores hold afterwards. A World seeds two servers, their
 * members and unread counts before the first event, so the expected values are those seeds with
 * the event's effect applied. Server removal and member state run from data tables, one row per
 * payload; the other tests send short sequences or garbage. Control goes in through dispatch and
 * comes out as store contents, recorded group wishes and a sign-out count.
 */
#include "../community/community_fixtures.h"
#include "../e2e/community_stores.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The stores a handler touches, with the signed-in user "me" in servers "a" (active, channel
// "a-text" selected) and "b"; nothing here reaches a service.
struct World {
    // Members are built in declaration order: the client comes before the stores that take it, and
    // the stores before the references bound to their parts. Reordering them would bind to objects
    // not yet constructed.
    ClientFixture client{QUrl(u"http://127.0.0.1:1"_s)};
    CommunityStores stores{client};
    CommunityStore& community = stores.community;
    VoiceStore& voice = stores.voice;
    AuthStore& auth = stores.auth;
    RecordingRealtime& groups = stores.realtime;
    HubEventTable& events = stores.events;
    int signOuts = 0;

    World() {
        // The lambda captures this, so a World has to stay where it was built; the tests keep it
        // as a local for that reason.
        QObject::connect(&stores.accountFeature, &Account::signOutRequested, [this] { ++signOuts; });
        // The id "me" ties payloads to the signed-in user: a ban naming "me" removes a server,
        // while the same ban naming "other" does not.
        auth.setAuth(QJsonObject{{"id", "me"}, {"username", "me.name"}, {"displayName", "Me"}}, u"token"_s,
                     u"refresh"_s);
        community.setServers({server(u"a"_s, u"owner"_s), server(u"b"_s, u"owner"_s)});
        community.setChannels(u"a"_s,
                              {channel(u"a-text"_s, 0), channel(u"a-voice"_s, 1, {}, ChannelType::Voice)});
        community.setChannels(u"b"_s, {channel(u"b-text"_s, 0)});
        // The order matters to the tests, which read members by position: index 0 is "me" and
        // index 1 is "other", in both servers.
        for (const QString& s : {u"a"_s, u"b"_s})
            community.setMembers(
                s, {member(u"me"_s, u"Me"_s, u"online"_s), member(u"other"_s, u"Other"_s, u"idle"_s)});
        // No channel is selected by name here. "a-text" becomes the active one through this call,
        // made once the channels are in place.
        community.setActiveServer(u"a"_s);
        // Server "a" brings 2 unread and "b" brings 3, so an untouched World totals 5. The second
        // call must leave the first one's count alone for that sum to hold.
        stores.unread.setServerSnapshots({u"a-text"_s},
                                         {QJsonObject{{"channelId", "a-text"}, {"unreadCount", 2}}});
        stores.unread.setServerSnapshots({u"b-text"_s},
                                         {QJsonObject{{"channelId", "b-text"}, {"unreadCount", 3}}});
    }

    void send(const QString& event, const QJsonObject& payload) {
        // Dispatch takes the event's argument list, so the payload becomes its single element.
        events.dispatch(event, QJsonArray{payload});
    }
    // Keeps the store's order, so comparisons with the result check order as well as content.
    QStringList serverIds() const {
        QStringList ids;
        for (const ServerRecord& s : community.servers())
            ids.append(s.id);
        return ids;
    }
};

} // namespace

// No World is shared: each test function builds its own, and a data-driven one does so again for
// every row, so no row sees the effects of another.
class TestFeatureEvents : public QObject {
    Q_OBJECT

private slots:
    // Columns hold the servers left over, the group wishes in the order they were recorded, and
    // the unread total that remains of the initial 5.
    void serverRemoval_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QStringList>("wishes");
        QTest::addColumn<int>("unread");

        // The open channel is left before its server. Unread falls by the 2 of "a-text": 5 - 2 =
        // 3.
        QTest::newRow("removed, active server")
            << u"ServerRemoved"_s << QJsonObject{{"serverId", "a"}} << QStringList{u"b"_s}
            << QStringList{u"leave channel a-text"_s, u"leave server a"_s} << 3;
        // No channel of "b" is open, so only the server is left, and unread becomes 5 - 3 = 2.
        QTest::newRow("removed, background server")
            << u"ServerRemoved"_s << QJsonObject{{"serverId", "b"}} << QStringList{u"a"_s}
            << QStringList{u"leave server b"_s} << 2;
        QTest::newRow("the user banned")
            << u"ServerBanStateChanged"_s
            << QJsonObject{{"serverId", "b"}, {"userId", "me"}, {"isActive", true}} << QStringList{u"a"_s}
            << QStringList{u"leave server b"_s} << 2;
        QTest::newRow("another member banned")
            << u"ServerBanStateChanged"_s
            << QJsonObject{{"serverId", "b"}, {"userId", "other"}, {"isActive", true}}
            << QStringList{u"a"_s, u"b"_s} << QStringList{} << 5;
        QTest::newRow("the user's ban lifted")
            << u"ServerBanStateChanged"_s
            << QJsonObject{{"serverId", "b"}, {"userId", "me"}, {"isActive", false}}
            << QStringList{u"a"_s, u"b"_s} << QStringList{} << 5;
        // A missing isActive counts as no ban, so an incomplete payload can't drop a server.
        QTest::newRow("ban without isActive")
            << u"ServerBanStateChanged"_s << QJsonObject{{"serverId", "b"}, {"userId", "me"}}
            << QStringList{u"a"_s, u"b"_s} << QStringList{} << 5;
        QTest::newRow("removal without a server id")
            << u"ServerRemoved"_s << QJsonObject{} << QStringList{u"a"_s, u"b"_s} << QStringList{} << 5;
    }

    void serverRemoval() {
        World w;
        QFETCH(QString, event);
        QFETCH(QJsonObject, payload);
        w.send(event, payload);
        QCOMPARE(w.serverIds(), fetch<QStringList>("servers"));
        // The whole list is compared, so the rows expecting no wishes also show that seeding the
        // World records none.
        QCOMPARE(w.groups.wishes, fetch<QStringList>("wishes"));
        // A removed server's unread counts go with it, and so does its part of the home badge.
        QCOMPARE(w.stores.unread.totalCount(), fetch<int>("unread"));
        QCOMPARE(w.stores.frame.serverDock()->homeBadge(), QString::number(fetch<int>("unread")));
    }

    // Server "b" still exists at this point, yet it isn't selected in place of "a": both ids end
    // up empty.
    void removingTheActiveServerClearsTheSelection() {
        World w;
        w.send(u"ServerRemoved"_s, {{"serverId", "a"}});
        QVERIFY(w.community.activeServerId().isEmpty());
        QVERIFY(w.community.activeChannelId().isEmpty());
    }

    // The field column picks which member property memberState reads from server "b", and value is
    // what it should hold after the event.
    void memberState_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // Neither mute payload names a user; without a userId the change applies to the signed-in
        // one.
        QTest::newRow("server mute of the user")
            << u"ServerMuteStateChanged"_s << QJsonObject{{"serverId", "b"}, {"isMuted", true}} << u"me"_s
            << u"isMuted"_s << QVariant(true);
        QTest::newRow("text mute of the user")
            << u"ServerTextMuteStateChanged"_s << QJsonObject{{"serverId", "b"}, {"isTextMuted", true}}
            << u"me"_s << u"isTextMuted"_s << QVariant(true);
        QTest::newRow("time-out of another member")
            << u"ServerTimeoutStateChanged"_s
            << QJsonObject{{"serverId", "b"}, {"userId", "other"}, {"timedOutUntil", "2030-01-01T00:00:00Z"}}
            << u"other"_s << u"timedOutUntil"_s << QVariant(u"2030-01-01T00:00:00Z"_s);
        // A default QJsonValue is JSON null, which has to arrive in the record as an empty string.
        QTest::newRow("time-out lifted")
            << u"ServerTimeoutStateChanged"_s
            << QJsonObject{{"serverId", "b"}, {"userId", "other"}, {"timedOutUntil", QJsonValue()}}
            << u"other"_s << u"timedOutUntil"_s << QVariant(QString());
        QTest::newRow("presence in every server")
            << u"PresenceChanged"_s << QJsonObject{{"userId", "other"}, {"status", "dnd"}} << u"other"_s
            << u"status"_s << QVariant(u"dnd"_s);
    }

    void memberState() {
        World w;
        QFETCH(QString, event);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, user);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        w.send(event, payload);
        for (const MemberRecord& m : w.community.members(u"b"_s)) {
            if (m.userId != user)
                continue;
            // Any field name not listed falls through to status, so a row testing a new property
            // needs its own branch here.
            const QVariant actual = field == u"isMuted"         ? QVariant(m.isMuted)
                                    : field == u"isTextMuted"   ? QVariant(m.isTextMuted)
                                    : field == u"timedOutUntil" ? QVariant(m.timedOutUntil)
                                                                : QVariant(m.status);
            QCOMPARE(actual, value);
        }
        // Server "a" is untouched except by presence, which reaches every server.
        const MemberRecord other = w.community.members(u"a"_s)[1];
        QCOMPARE(other.status, event == u"PresenceChanged" ? u"dnd"_s : u"idle"_s);
    }

    // An absent key and a null one differ: username is left out and must survive, while avatarUrl
    // is sent as null.
    void profileUpdateWithoutUsernameKeepsIt() {
        World w;
        w.send(u"UserProfileUpdated"_s,
               {{"userId", "me"}, {"displayName", "New Me"}, {"avatarUrl", QJsonValue()}});
        QCOMPARE(w.auth.user().value("displayName").toString(), u"New Me"_s);
        // The account's username is "me.name" and the member record's is "me". Both keep their own
        // value, so neither is copied over the other.
        QCOMPARE(w.auth.user().value("username").toString(), u"me.name"_s);
        QCOMPARE(w.community.members(u"b"_s)[0].displayName, u"New Me"_s);
        QCOMPARE(w.community.members(u"b"_s)[0].username, u"me"_s);

        // An update for someone else reaches the member lists but must leave the signed-in account
        // as it was.
        w.send(u"UserProfileUpdated"_s, {{"userId", "other"}, {"displayName", "O"}, {"username", "renamed"}});
        QCOMPARE(w.community.members(u"a"_s)[1].username, u"renamed"_s);
        QCOMPARE(w.auth.user().value("username").toString(), u"me.name"_s);
    }

    void voicePresence() {
        World w;
        const QJsonObject joined{{"action", "joined"}, {"channelId", "a-voice"}, {"userId", "other"}};
        w.send(u"VoiceStateChanged"_s, joined);
        QCOMPARE(w.voice.channelParticipants(u"a-voice"_s).size(), 1);
        // The payload has no display name, so the user id stands in for it, even though the member
        // list knows this user as "Other".
        QCOMPARE(w.voice.channelParticipants(u"a-voice"_s)[0].displayName, u"other"_s);
        // Participants of a room the user isn't in are tracked per channel only; the live list
        // stays empty.
        QVERIFY(w.voice.participants().isEmpty());

        // In that very room the live list follows too.
        w.voice.setActiveChannel(u"a-voice"_s);
        w.send(u"VoiceStateChanged"_s, QJsonObject{{"action", "joined"},
                                                   {"channelId", "a-voice"},
                                                   {"userId", "third"},
                                                   {"displayName", "Third"}});
        // "other" joined before the room became active and isn't carried into the live list, hence
        // 1 here against 2 for the channel.
        QCOMPARE(w.voice.participants().size(), 1);
        QCOMPARE(w.voice.channelParticipants(u"a-voice"_s).size(), 2);
        w.send(u"VoiceStateChanged"_s,
               QJsonObject{{"action", "left"}, {"channelId", "a-voice"}, {"userId", "third"}});
        QVERIFY(w.voice.participants().isEmpty());
        QCOMPARE(w.voice.channelParticipants(u"a-voice"_s).size(), 1);

        w.send(u"ConversationVoiceStateChanged"_s,
               QJsonObject{{"action", "joined"}, {"conversationId", "c1"}, {"userId", "other"}});
        QCOMPARE(w.voice.conversationParticipants(u"c1"_s).size(), 1);
    }

    void platformAccessRevokedSignsOut() {
        World w;
        w.send(u"PlatformAccessRevoked"_s, {});
        QCOMPARE(w.signOuts, 1);
    }

    void malformedPayloadsChangeNothing() {
        World w;
        const QList<QJsonArray> arguments{QJsonArray{}, QJsonArray{42}, QJsonArray{u"text"_s},
                                          QJsonArray{QJsonArray{}}};
        // Walking the registered names brings a newly added handler under this test without an
        // edit here.
        for (const QString& event : w.events.eventNames()) {
            // This event signs the user out even with an empty object, so it has no required field
            // whose absence could make it do nothing.
            if (event == u"PlatformAccessRevoked")
                continue;
            // Calls dispatch directly because send would always wrap a proper object. These lists
            // are empty or carry no object as their first argument.
            for (const QJsonArray& args : arguments)
                w.events.dispatch(event, args);
        }
        QCOMPARE(w.serverIds(), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(w.community.members(u"a"_s)[0].status, u"online"_s);
        QCOMPARE(w.signOuts, 0);
    }
};

QTEST_GUILESS_MAIN(TestFeatureEvents)
#include "tst_feature_events.moc"
