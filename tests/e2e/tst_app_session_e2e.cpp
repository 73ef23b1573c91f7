#include "local_service_process.h"
#include "net/api_client.h"
#include "net/secret_backend.h"
#include "net/token_store.h"
#include "session/app.h"
#include "session/session.h"
#include "test_http_client.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;

namespace {
// Stands in for the native host where the tests need none of its commands.
class NoShell : public Shell {
public:
    bool isDesktopShell() const override { return false; }
    QCoro::Task<ShellResult> invoke(QString, QJsonObject) override { co_return QStringLiteral("no shell"); }
    ShellResult invokePlatform(const QString&, const QString&, const QJsonObject&) override {
        return QStringLiteral("no shell");
    }
};
} // namespace

class TestAppSessionE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_control;
    QTemporaryDir m_dataDir;
    NoShell m_shell;

    std::unique_ptr<App> startApp() {
        App::Config config{
            m_dataDir.path(), Endpoints{m_service->baseUrl(), m_service->baseUrl()},
            std::make_unique<OwnerOnlyFileSecretBackend>(m_dataDir.filePath("dev-tokens.json")),
            QStringLiteral("0.1.7")};
        auto app = std::make_unique<App>(std::move(config), m_shell);
        QCoro::waitFor(app->start());
        return app;
    }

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
        QCOMPARE(tokenFile.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile settings(m_dataDir.filePath("local-storage.json"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY2(!settings.readAll().contains("accessToken"), "tokens must not reach the plain storage file");

        const int logins = count("POST", "/api/auth/login");
        const int refreshes = count("POST", "/api/auth/refresh");
        auto restarted = startApp();
        QVERIFY(restarted->session()->account()->auth()->isAuthenticated());
        QCOMPARE(restarted->session()->account()->auth()->user().value("username").toString(),
                 QStringLiteral("demo"));
        QCOMPARE(count("POST", "/api/auth/login"), logins);
        QCOMPARE(count("POST", "/api/auth/refresh"), refreshes);
    }

    void aFailedRefreshReloadsIntoASignedOutSession() {
        auto app = startApp();
        QVERIFY(app->session()->account()->auth()->isAuthenticated());
        QPointer<Session> before = app->session();
        m_control->post("/api/_test/fail-next",
                        {{"path", "/api/auth/sessions"}, {"status", 401}, {"body", QJsonObject{}}});
        m_control->post("/api/_test/fail-next",
                        {{"path", "/api/auth/refresh"}, {"status", 401}, {"body", QJsonObject{}}});

        QSignalSpy reloaded(app.get(), &App::reloaded);
        const auto result = QCoro::waitFor(app->session()->api()->get("/auth/sessions"));
        QVERIFY(result.error().isSessionEnded());
        QTRY_COMPARE(reloaded.count(), 1);
        QVERIFY(before.isNull());
        QVERIFY(app->session());
        QVERIFY(!app->session()->account()->auth()->isAuthenticated());
        QVERIFY(!app->tokens().readAccessToken());
    }
};

QTEST_GUILESS_MAIN(TestAppSessionE2e)
#include "tst_app_session_e2e.moc"
