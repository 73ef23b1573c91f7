/*
 * Exercises a whole `App` against a real local service, from stored sign-in state to sign-out, ban
 * and reload. Two kinds of app are used: `startApp()` works on one data directory shared by the
 * tests, so what one app stores the next one finds, while `signedInApp()` keeps nothing on disk
 * and stands alone. The order of the test methods therefore matters: the first one signs in and
 * leaves its session on disk, and the last one starts from it. `m_control` queues failures, bans
 * accounts and reads the service's own counters.
 */
#include "account/sign_in_form.h"
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "i18n/i18n.h"
#include "local_service_process.h"
#include "net/api_client.h"
#include "net/secret_backend.h"
#include "net/token_store.h"
#include "no_shell.h"
#include "session/app.h"
#include "session/session.h"
#include "test_http_client.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

class TestAppSessionE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_control;
    // Lives as long as the test object, so it carries the stored session from one `startApp()` to
    // the next.
    QTemporaryDir m_dataDir;
    NoShell m_shell;

    // Each call opens the same storage and token file, so calling it again after the previous app
    // is gone acts as a restart of the client.
    std::unique_ptr<App> startApp() {
        App::Config config{
            m_dataDir.path(), Endpoints{m_service->baseUrl(), m_service->baseUrl()},
            std::make_unique<OwnerOnlyFileSecretBackend>(m_dataDir.filePath("dev-tokens.json")),
            QStringLiteral("0.1.7")};
        auto app = std::make_unique<App>(std::move(config), m_shell);
        QCoro::waitFor(app->start());
        return app;
    }

    // A fresh app (no stored data) with `username` signed in.
    std::unique_ptr<App> signedInApp(const QString& username) {
        App::Config config{QString(), Endpoints{m_service->baseUrl(), m_service->baseUrl()}, nullptr,
                           QStringLiteral("0.1.7")};
        auto app = std::make_unique<App>(std::move(config), m_shell);
        QCoro::waitFor(app->start());
        // Signs in without the form: the login answer is turned into a `SessionRecord`, and
        // `setAuth()` passes its user and both tokens to the session. A refused login gives a null
        // pointer.
        const auto login = QCoro::waitFor(app->session()->api()->post(
            "/auth/login", QJsonObject{{"identifier", username}, {"password", "demo-password"}}));
        if (!login.ok())
            return nullptr;
        const auto record = SessionRecord::fromJson(login.value().toObject());
        app->session()->account()->auth()->setAuth(record->user, record->accessToken, record->refreshToken);
        return app;
    }

    // Counted by the service, not the client. It can lag behind the client's own status, so
    // callers poll it with `QTRY_COMPARE`.
    int openHubConnections(const QString& username) {
        return m_control->get("/api/_test/hub/connections?username=" + username).json().value("open").toInt();
    }

    // A running total for the service process. Unlike the paths given to the app's API client,
    // `path` includes the `/api` prefix.
    int count(const char* method, const char* path) {
        return m_control->get(QStringLiteral("/api/_test/request-count?method=%1&path=%2").arg(method, path))
            .json()
            .value("count")
            .toInt();
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void signedInStateSurvivesARestartWithoutAskingTheService() {
        {
            // The inner block destroys this app before the files are inspected and the second app
            // starts. The data directory must still be empty here, so this test has to come before
            // the other user of `startApp()`.
            auto app = startApp();
            QVERIFY(app->session());
            QVERIFY(!app->session()->account()->auth()->isAuthenticated());
            const auto login = QCoro::waitFor(
                app->session()->api()->post("/auth/login", QJsonObject{{"identifier", "demo@zephrin.local"},
                                                                       {"password", "demo-password"}}));
            QVERIFY(login.ok());
            const auto record = SessionRecord::fromJson(login.value().toObject());
            app->session()->account()->auth()->setAuth(record->user, record->accessToken,
                                                       record->refreshToken);
            QVERIFY(app->session()->account()->auth()->isAuthenticated());
            QCOMPARE(app->session()->account()->auth()->user().value("username").toString(),
                     QStringLiteral("demo"));
        }
        const QFileInfo tokenFile(m_dataDir.filePath("dev-tokens.json"));
        QVERIFY(tokenFile.exists());
        // Masks out everything except the group and other read and write bits, which must all be
        // clear: mode 0600 passes, while 0640 leaves `ReadGroup` set and fails.
        QCOMPARE(tokenFile.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile settings(m_dataDir.filePath("local-storage.json"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY2(!settings.readAll().contains("accessToken"), "tokens must not reach the plain storage file");

        // Taken after the login above. If the restarted app signed in or refreshed again instead
        // of reading its stored session, one of these totals would grow.
        const int logins = count("POST", "/api/auth/login");
        const int refreshes = count("POST", "/api/auth/refresh");
        auto restarted = startApp();
        QVERIFY(restarted->session()->account()->auth()->isAuthenticated());
        QCOMPARE(restarted->session()->account()->auth()->user().value("username").toString(),
                 QStringLiteral("demo"));
        QCOMPARE(count("POST", "/api/auth/login"), logins);
        QCOMPARE(count("POST", "/api/auth/refresh"), refreshes);
    }

    // Loads whose answers arrive after the sign-out write nothing: the next account starts from
    // empty stores.
    void lateAnswersOfASignedOutSessionAreDropped() {
        auto app = signedInApp("liam_oconnor");
        QVERIFY(app);
        Session* session = app->session();
        Community* community = session->community();
        // This first load just supplies a real server id for the requests below.
        QVERIFY(QCoro::waitFor(community->loader()->loadServers()));
        const QString serverId = community->store()->servers().value(0).id;
        QVERIFY(!serverId.isEmpty());
        community->store()->reset(); // only what the late answers would write is checked below

        // The tasks start when they are created, so all three loads are begun before the sign-out.
        // They are awaited after it, which is when their late answers would be written.
        auto servers = community->loader()->loadServers();
        auto snapshot = community->loader()->reloadServer(serverId);
        auto more = community->loader()->loadMoreMembers(serverId);
        QCoro::waitFor(session->signOut()); // no hub runs: the sign-out ends before any answer
        QVERIFY(!session->account()->auth()->isAuthenticated());
        // Read after the sign-out, which may change the rosters itself, so a later difference can
        // come only from a late answer.
        const int rostersAtSignOut = session->voice()->store()->rosterRevision();

        QCoro::waitFor(std::move(servers));
        // A dropped snapshot is reported to its caller as a failed reload.
        QVERIFY(!QCoro::waitFor(std::move(snapshot)));
        QCoro::waitFor(std::move(more));
        QCOMPARE(community->store()->serverCount(), 0);
        QVERIFY(community->store()->channels(serverId).isEmpty());
        QVERIFY(community->store()->members(serverId).isEmpty());
        QCOMPARE(community->unread()->totalCount(), 0);
        QCOMPARE(session->voice()->store()->rosterRevision(), rostersAtSignOut);
        QVERIFY(!community->loader()->mainPageStarting());
    }

    // A group wish made while the sign-out stops the hub (the tokens still stored) neither
    // reconnects with the old token nor stays wished for the next account; nor does one made
    // after it.
    void wishesAtTheSignOutAreDropped() {
        auto app = signedInApp("liam_oconnor");
        QVERIFY(app);
        Session* session = app->session();
        RealtimeHub* hub = session->hub();
        QCoro::waitFor(hub->startSignalR());
        QCOMPARE(session->connection()->status(), ConnectionStatus::Connected);
        // Makes sure the service has seen the connection; otherwise the count of 0 at the end
        // would prove nothing.
        QTRY_COMPARE(openHubConnections("liam_oconnor"), 1);

        bool tokenAtWish = false;
        // Runs inside `signOut()`, at the moment the hub reports Disconnected. That is the narrow
        // stretch in which the hub is down but the tokens are still stored. The flag stops further
        // wishes once one was made with a token present.
        connect(session->connection(), &ConnectionStore::statusChanged, this, [&] {
            if (session->connection()->status() != ConnectionStatus::Disconnected || tokenAtWish)
                return;
            tokenAtWish = app->tokens().readAccessToken().has_value();
            hub->joinServer(QStringLiteral("late-server"));
        });
        QCoro::waitFor(session->signOut());
        QVERIFY(tokenAtWish); // the wish really came while the old session's token was stored
        hub->joinChannel(QStringLiteral("after-sign-out"));

        QVERIFY(!app->tokens().readAccessToken());
        // No connection object and no wished groups may remain, since a leftover wish would be
        // joined on behalf of the next account.
        QVERIFY(!hub->connection());
        QVERIFY(hub->runtime().desiredServerIds.isEmpty());
        QVERIFY(!hub->runtime().desiredChannelId);
        QCOMPARE(session->connection()->status(), ConnectionStatus::Disconnected);
        QTRY_COMPARE(openHubConnections("liam_oconnor"), 0);
    }

    // A banned account's sign-in ends in the ban path (hub stopped, session cleared, views
    // reloaded); the sign-in page after the reload says why.
    void aBannedSignInShowsWhyAfterTheReload() {
        QVERIFY(m_control->post("/api/_test/users/elif-demir/platform-ban", {{"banned", true}}).status < 300);
        App::Config config{QString(), Endpoints{m_service->baseUrl(), m_service->baseUrl()}, nullptr,
                           QStringLiteral("0.1.7")};
        App app(std::move(config), m_shell);
        QCoro::waitFor(app.start());
        // Fixes the language, because the error is compared with its English text below.
        app.i18n()->setLocalePreference(QStringLiteral("en"));
        // The spy is set up before `submit()`, which returns before the sign-in has finished. The
        // reload it counts marks the end of the ban path.
        QSignalSpy reloaded(&app, &App::reloaded);
        SignInForm* form = app.session()->account()->newSignInForm(app.session());
        form->setIdentifier(QStringLiteral("elif-demir"));
        form->setPassword(QStringLiteral("demo-password"));
        form->submit();
        QTRY_COMPARE(reloaded.size(), 1);

        // The session is asked for again because a reload replaces it. The form made before the
        // reload belongs to the old one and is not used any more.
        SignInForm* after = app.session()->account()->newSignInForm(app.session());
        QCOMPARE(after->error(), QStringLiteral("This account is restricted across the platform."));
        // Said once: the next page starts clean.
        QVERIFY(app.session()->account()->newSignInForm(app.session())->error().isEmpty());
        QVERIFY(!app.tokens().readAccessToken());
        // Lifts the ban, as the service and its accounts are shared with the other tests.
        QVERIFY(m_control->post("/api/_test/users/elif-demir/platform-ban", {{"banned", false}}).status <
                300);
    }

    void aFailedRefreshReloadsIntoASignedOutSession() {
        auto app = startApp();
        // Holds because the first test left a signed-in session in the shared data directory.
        QVERIFY(app->session()->account()->auth()->isAuthenticated());
        // A `QPointer` turns null when its object is destroyed, which lets the test see that the
        // reload replaced the session and did not merely clear it.
        QPointer<Session> before = app->session();
        // The first failure makes the client refresh and the second refuses that refresh, so a
        // single request leads to the end of the session.
        m_control->post("/api/_test/fail-next",
                        {{"path", "/api/auth/sessions"}, {"status", 401}, {"body", QJsonObject{}}});
        m_control->post("/api/_test/fail-next",
                        {{"path", "/api/auth/refresh"}, {"status", 401}, {"body", QJsonObject{}}});

        QSignalSpy reloaded(app.get(), &App::reloaded);
        const auto result = QCoro::waitFor(app->session()->api()->get("/auth/sessions"));
        QVERIFY(result.error().isSessionEnded());
        // Waited for, since the reload may come after the caller has its answer. The old session
        // may be looked at only after this.
        QTRY_COMPARE(reloaded.count(), 1);
        QVERIFY(before.isNull());
        QVERIFY(app->session());
        QVERIFY(!app->session()->account()->auth()->isAuthenticated());
        QVERIFY(!app->tokens().readAccessToken());
    }
};

// Runs the tests with an event loop but no GUI. The moc include after it is needed because the
// `Q_OBJECT` class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppSessionE2e)
#include "tst_app_session_e2e.moc"
