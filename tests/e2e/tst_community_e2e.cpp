/*
 * Checks how the community loader fills the community, unread and voice stores from a real local
 * service holding the demo data. Each test signs in a new client and builds its own set of stores
 * on it, then loads the server list before opening or reloading single servers by id. The hub is
 * replaced by a recorder of starts and join wishes, so the tests can compare what the loader asked
 * of it. The service itself is shared, so a test that changes its data puts it back. The exact
 * counts and names in the comparisons come from the demo data.
 */
#include "community/permissions.h"
#include "community_stores.h"
#include "net/api_error.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// The community stores over a signed-in client, with lookups by name.
struct SignedInCommunity : CommunityStores {
    using CommunityStores::CommunityStores;

    // Ids are looked up by name because the tests know just the names of the demo data. The server
    // list must be loaded first; an unknown name gives an empty id.
    QString serverId(const QString& name) const {
        for (const ServerRecord& s : community.servers()) {
            if (s.name == name)
                return s.id;
        }
        return {};
    }
    // Finds a channel only once its server's snapshot is in the store, so the server has to be
    // opened or reloaded before.
    QString channelId(const QString& serverName, const QString& channelName) const {
        for (const ChannelRecord& c : community.channels(serverId(serverName))) {
            if (c.name == channelName)
                return c.id;
        }
        return {};
    }
};

} // namespace

class TestCommunityE2E : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<ClientFixture> m_client;
    std::unique_ptr<TestHttpClient> m_control;

    // Fails one coming GET request. `path` is the full service path including `/api`, and it must
    // match the request exactly, so the requests of one snapshot can be failed one at a time.
    void failNext(const QString& path, int status = 500) {
        const TestHttpReply reply = m_control->post(u"/api/_test/fail-next"_s,
                                                    {{"method", "GET"}, {"path", path}, {"status", status}});
        QVERIFY2(reply.status == 204, reply.describe());
    }

private slots:
    void initTestCase() {
        m_service =
            std::make_unique<LocalServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    // Runs before each test and each data row, so no tokens or storage carry over from one to the
    // next.
    void init() {
        m_client = std::make_unique<ClientFixture>(m_service->baseUrl());
        QVERIFY(m_client->signIn());
    }

    void mainPageStartLoadsServersAndOpensTheFirst() {
        SignedInCommunity c(*m_client);
        // Takes the signed-in user from what the sign-in stored, as the stores themselves were
        // built without one.
        c.auth.initFromStorage();
        // The loading card goes only once the first server's channels are in the store.
        std::optional<qsizetype> channelsWhenTheCardWent;
        // The channel count is taken inside the signal, at the moment the starting state ends.
        // Reading it after `startMainPage()` would also pass if the channels had arrived too late.
        connect(&c.loader, &CommunityLoader::mainPageStartingChanged, this, [&] {
            if (!c.loader.mainPageStarting())
                channelsWhenTheCardWent = c.community.channels(c.community.activeServerId()).size();
        });
        QCoro::waitFor(c.loader.startMainPage());
        // An empty optional would mean that the signal never came, which is a different failure
        // from a count of 0.
        QVERIFY(channelsWhenTheCardWent.has_value());
        QVERIFY(*channelsWhenTheCardWent > 0);
        QCOMPARE(c.community.servers().size(), 4);
        QCOMPARE(c.realtime.starts, 1);
        const QString first = c.serverId(u"Zephrin Community"_s);
        QCOMPARE(c.community.activeServerId(), first);
        // Just the opened server is joined. The other three are listed in the store but cause no
        // join wish.
        QCOMPARE(c.realtime.wishes, QStringList{u"join server "_s + first});
        QCOMPARE(c.workspace.activeWorkspace(), WorkspaceStore::Server);
        QVERIFY(!c.loader.mainPageStarting());
        // The first text channel in the service's order is selected.
        QCOMPARE(c.community.channel(c.community.activeChannelId())->name, u"welcome"_s);
        // Where the user may invite, member lists arrive in the background.
        QTRY_VERIFY(c.community.hasMembers(c.serverId(u"Design Studio"_s)));
    }

    void openingAServerFillsEveryStoreFromOneSnapshot() {
        SignedInCommunity c(*m_client);
        // The list has to come first: it holds the id that `openServer()` needs.
        QVERIFY(QCoro::waitFor(c.loader.loadServers()));
        const QString gameNight = c.serverId(u"Game Night"_s);
        QVERIFY(QCoro::waitFor(c.loader.openServer(gameNight)));

        QCOMPARE(c.community.categories(gameNight).size(), 2);
        QCOMPARE(c.community.channels(gameNight).size(), 7);
        QCOMPARE(c.community.members(gameNight).size(), 9);
        QCOMPARE(c.community.memberDirectory(gameNight).size(), 9);
        // All nine members fit on the first directory page, so there is no cursor for a further
        // one.
        QVERIFY(c.community.memberDirectoryState(gameNight).nextCursor.isNull());
        QCOMPARE(c.community.roles(gameNight).size(), 4);
        QCOMPARE(c.community.activeChannelId(), c.channelId(u"Game Night"_s, u"rules"_s));
        QCOMPARE(c.unread.count(c.channelId(u"Game Night"_s, u"looking-for-group"_s)), 5);
        QCOMPARE(c.voice.channelParticipants(c.channelId(u"Game Night"_s, u"Squad 1"_s)).size(), 3);
        // An empty voice channel next to one with three participants shows that people are
        // assigned by channel and not just by server.
        QCOMPARE(c.voice.channelParticipants(c.channelId(u"Game Night"_s, u"AFK"_s)).size(), 0);
        const ServerRecord* server = c.community.server(gameNight);
        QVERIFY(server->currentUserPermissions.contains(permission::KickMembers));
    }

    void aFailedSnapshotRequestLeavesTheStoresAsTheyWere_data() {
        // The suffix is appended to `/api/servers/<id>` and picks which request of the snapshot
        // fails. The empty one fails the request for the server record itself.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("roles") << u"/roles"_s;
        QTest::newRow("voice state") << u"/voice-state"_s;
        QTest::newRow("server") << QString();
    }

    void aFailedSnapshotRequestLeavesTheStoresAsTheyWere() {
        QFETCH(QString, suffix);
        SignedInCommunity c(*m_client);
        QVERIFY(QCoro::waitFor(c.loader.loadServers()));
        const QString id = c.serverId(u"Zephrin Community"_s);
        QVERIFY(QCoro::waitFor(c.loader.openServer(id)));
        // Copies taken before the reload, to be compared with the stores after it has failed.
        const auto channelsBefore = c.community.channels(id);
        const auto membersBefore = c.community.members(id);
        const int unreadBefore = c.unread.totalCount();

        // The service changes under us, then one request of the reload fails.
        const TestHttpReply renamed =
            TestHttpClient(m_service->baseUrl())
                .patch(u"/api/servers/"_s + id, {{"name", "Renamed"}},
                       {{"Authorization", "Bearer " + m_client->tokens.readAccessToken()->toUtf8()}});
        QCOMPARE(renamed.status, 200);
        failNext(u"/api/servers/"_s + id + suffix);
        QVERIFY(!QCoro::waitFor(c.loader.reloadServer(id)));
        QCOMPARE(c.community.server(id)->name, u"Zephrin Community"_s);
        QCOMPARE(c.community.channels(id), channelsBefore);
        QCOMPARE(c.community.members(id), membersBefore);
        QCOMPARE(c.unread.totalCount(), unreadBefore);

        // The next reload takes the service's state.
        QVERIFY(QCoro::waitFor(c.loader.reloadServer(id)));
        QCOMPARE(c.community.server(id)->name, u"Renamed"_s);
        // Restores the name, because the other data rows and later tests look this server up by
        // it.
        TestHttpClient(m_service->baseUrl())
            .patch(u"/api/servers/"_s + id, {{"name", "Zephrin Community"}},
                   {{"Authorization", "Bearer " + m_client->tokens.readAccessToken()->toUtf8()}});
    }

    void reloadingABackgroundServerKeepsTheSelection() {
        SignedInCommunity c(*m_client);
        QVERIFY(QCoro::waitFor(c.loader.loadServers()));
        const QString community = c.serverId(u"Zephrin Community"_s);
        const QString gameNight = c.serverId(u"Game Night"_s);
        QVERIFY(QCoro::waitFor(c.loader.openServer(community)));
        const QString help = c.channelId(u"Zephrin Community"_s, u"help"_s);
        // Picks a channel other than the default `welcome`, so a selection wrongly reset by a
        // reload would be noticed.
        c.community.setActiveChannel(help);
        c.community.setActiveTextChannel(help);
        // This server was never opened. Loading its snapshot must fill its stores without making
        // it the active one.
        QVERIFY(QCoro::waitFor(c.loader.reloadServer(gameNight)));
        QCOMPARE(c.community.activeServerId(), community);
        QCOMPARE(c.community.activeChannelId(), help);
        // A reload of the active server keeps a selection that still exists.
        QVERIFY(QCoro::waitFor(c.loader.reloadServer(community)));
        QCOMPARE(c.community.activeChannelId(), help);
        // A selected channel that is gone falls back to the first text channel.
        c.community.setActiveChannel(u"deleted-channel"_s);
        QVERIFY(QCoro::waitFor(c.loader.reloadServer(community)));
        QCOMPARE(c.community.activeChannelId(), c.channelId(u"Zephrin Community"_s, u"welcome"_s));
    }

    void directoryPagesLoadInTurn() {
        SignedInCommunity c(*m_client);
        QVERIFY(QCoro::waitFor(c.loader.loadServers()));
        const QString id = c.serverId(u"Zephrin Community"_s);
        QVERIFY(QCoro::waitFor(c.loader.openServer(id)));
        QCOMPARE(c.community.memberDirectory(id).size(), ServerApi::kDirectoryPageSize);

        // A failed page keeps the list and the cursor, and tells the user.
        const QString cursor = c.community.memberDirectoryState(id).nextCursor;
        // The failure must leave the cursor in place and the loading flag off, so that the same
        // page can be asked for again. The next call below does just that.
        failNext(u"/api/servers/"_s + id + u"/members/directory"_s);
        QCoro::waitFor(c.loader.loadMoreMembers(id));
        QCOMPARE(c.community.memberDirectory(id).size(), ServerApi::kDirectoryPageSize);
        QCOMPARE(c.community.memberDirectoryState(id).nextCursor, cursor);
        QVERIFY(!c.community.memberDirectoryState(id).loading);
        QCOMPARE(c.toasts.rowCount(), 1);

        QCoro::waitFor(c.loader.loadMoreMembers(id));
        QCoro::waitFor(c.loader.loadMoreMembers(id));
        // The first page and two further ones make up the whole directory of 253 members, after
        // which the cursor is null.
        QCOMPARE(c.community.memberDirectory(id).size(), 253);
        QVERIFY(c.community.memberDirectoryState(id).nextCursor.isNull());
        // Nothing more to load: no request.
        QCoro::waitFor(c.loader.loadMoreMembers(id));
        QCOMPARE(c.community.memberDirectory(id).size(), 253);
    }

    // The dock's menu offers settings only where the user may change them; forcing the change
    // anyway is refused by the service and reported.
    void aMemberWithoutThePermissionIsNotOfferedTheAction() {
        SignedInCommunity c(*m_client);
        c.auth.initFromStorage();
        QVERIFY(QCoro::waitFor(c.loader.loadServers()));
        // The same user is a plain member of one server and may delete the other, so the two
        // records give different menus.
        const ServerRecord* design = c.community.server(c.serverId(u"Design Studio"_s));
        const ServerRecord* community = c.community.server(c.serverId(u"Zephrin Community"_s));
        QVERIFY(!serverMenuOptions(*design, c.auth.userId()).settings);
        QVERIFY(serverMenuOptions(*design, c.auth.userId()).leave);
        QVERIFY(serverMenuOptions(*community, c.auth.userId()).remove);

        // Goes straight to the API, past the menu, to show that the service enforces the
        // permission by itself.
        const ApiResult forced = QCoro::waitFor(
            m_client->api.patch(u"/servers/"_s + design->id, QJsonObject{{"name", "Mine now"}}));
        QVERIFY(!forced.ok());
        QCOMPARE(forced.error().status, 403);
        QCOMPARE(forced.error().code(), u"permissions.missing"_s);
        // For this code the user reads the fallback text named by the caller, not the service's
        // code or message.
        QCOMPARE(describeApiError(forced.error(), c.i18n, u"serverSettings.updateFailed"_s),
                 c.i18n.translate(u"serverSettings.updateFailed"_s));
    }
};

// Runs the tests with an event loop but no GUI. The moc include after it is needed because the
// `Q_OBJECT` class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommunityE2E)
#include "tst_community_e2e.moc"
