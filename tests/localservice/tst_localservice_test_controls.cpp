/*
 * Starts one service process with its test controls switched on and checks those controls over
 * HTTP: injected failures, request counts, and the controls that act on a named user. A failure
 * rule is posted first, then ordinary requests show which of them it answers and when it is used
 * up. All tests share the one process, so rules and counts carry over from one to the next. Each
 * test therefore uses up the rules it adds, and the counting test uses a path that the others
 * leave alone.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QTest>
#include <memory>

using namespace serviceTest;

class TestTestControls : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the client goes before the process it talks to.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;

    TestHttpClient& client() { return *m_client; }

    // Asks the service how often a path was requested. An empty method leaves the parameter out,
    // which counts all methods together. A failed query gives -1, so it cannot pass for a count of
    // zero.
    int count(const QString& method, const QString& path) {
        const QString query = method.isEmpty() ? QStringLiteral("path=%1").arg(path)
                                               : QStringLiteral("method=%1&path=%2").arg(method, path);
        const TestHttpReply reply = client().get("/api/_test/request-count?" + query);
        return reply.status == 200 ? reply.json().value("count").toInt() : -1;
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        QCOMPARE(registerUser(client(), "control.user").status, 200);
    }

    void failNextAnswersBeforeAnyOtherHandling() {
        const TestHttpReply session = login(client(), "control.user");
        QCOMPARE(session.status, 200);
        const QJsonObject failure{{"code", "common.rate_limited"},
                                  {"message", "Slow down."},
                                  {"metadata", QJsonObject{{"retryAfterSeconds", 7}}}};
        QCOMPARE(client()
                     .post("/api/_test/fail-next", {{"method", "POST"},
                                                    {"path", "/api/auth/refresh"},
                                                    {"status", 429},
                                                    {"body", failure},
                                                    {"count", 2}})
                     .status,
                 204);

        const QString refreshToken = session.json().value("refreshToken").toString();
        // Runs exactly as often as the rule's count of 2, so the refresh after the loop is the
        // first to reach the real handler.
        for (int i = 0; i < 2; ++i) {
            const TestHttpReply injected = refresh(client(), refreshToken);
            QCOMPARE(injected.status, 429);
            QCOMPARE(injected.json(), failure);
        }
        // The injected answers did not spend the token.
        const TestHttpReply real = refresh(client(), refreshToken);
        QVERIFY2(real.status == 200, real.describe());
    }

    // The rule gives its method in lower case and has no count, so it must match PATCH and apply
    // once.
    void failNextMatchesMethodAndExactPath() {
        const TestHttpReply session = login(client(), "control.user");
        QCOMPARE(client()
                     .post("/api/_test/fail-next", {{"method", "patch"},
                                                    {"path", "/api/users/me"},
                                                    {"status", 503},
                                                    {"body", QJsonObject{{"code", "x.y"}}}})
                     .status,
                 204);
        // This request and the next must not use up the rule, or the injected 503 further down
        // would not come. The trailing slash makes another path for the rule, though the service
        // itself still answers it as the same resource.
        QCOMPARE(client().get("/api/users/me").status, 405); // other method: normal handling
        QCOMPARE(client().patch("/api/users/me/", {}, authHeaders(session.json())).status, 200); // other path
        // No token needed: the failure comes before authentication.
        const TestHttpReply injected = client().patch("/api/users/me", {});
        QCOMPARE(injected.status, 503);
        QCOMPARE(injected.errorCode(), QStringLiteral("x.y"));
        QCOMPARE(client().patch("/api/users/me", {}).status, 401); // used up
    }

    void failNextWithoutMethodMatchesAny() {
        QCOMPARE(
            client().post("/api/_test/fail-next", {{"path", "/api/legal/catalog"}, {"status", 500}}).status,
            204);
        const TestHttpReply injected = client().get("/api/legal/catalog");
        QCOMPARE(injected.status, 500);
        // A rule without a body answers with an empty JSON object.
        QCOMPARE(injected.json(), QJsonObject{});
        QCOMPARE(client().get("/api/legal/catalog").status, 200);
    }

    // Each row spoils one thing in a rule. Accepting such a rule would do harm beyond its own row,
    // since it would stay in the shared service for later tests.
    void failNextRefusesBadRules_data() {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("no path") << QJsonObject{{"status", 500}};
        QTest::newRow("relative path") << QJsonObject{{"path", "api/x"}, {"status", 500}};
        QTest::newRow("no status") << QJsonObject{{"path", "/api/x"}};
        QTest::newRow("status too small") << QJsonObject{{"path", "/api/x"}, {"status", 42}};
        QTest::newRow("status too large") << QJsonObject{{"path", "/api/x"}, {"status", 600}};
        QTest::newRow("status as text") << QJsonObject{{"path", "/api/x"}, {"status", "500"}};
        QTest::newRow("zero count") << QJsonObject{{"path", "/api/x"}, {"status", 500}, {"count", 0}};
        QTest::newRow("body not an object")
            << QJsonObject{{"path", "/api/x"}, {"status", 500}, {"body", "oops"}};
    }

    void failNextRefusesBadRules() {
        QFETCH(QJsonObject, rule);
        const TestHttpReply reply = client().post("/api/_test/fail-next", rule);
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("common.invalid_request"));
    }

    void requestCountCountsEveryRequest() {
        const QString path = QStringLiteral("/api/auth/handoff/exchange");
        // The zero holds because no earlier test touches this path on the shared service.
        QCOMPARE(count("POST", path), 0);
        client().post(path, {{"code", "unknown"}}); // 400
        client().send("POST", path, "{broken");     // 400, malformed
        client().get(path);                         // 405
        QCOMPARE(client().post("/api/_test/fail-next", {{"path", path}, {"status", 502}}).status, 204);
        QCOMPARE(client().post(path, {}).status, 502); // injected
        // The three are the unknown code, the malformed body and the injected 502, so requests
        // count even when no handler runs. The fail-next call is posted to another path. With the
        // one GET the total for all methods is 4.
        QCOMPARE(count("POST", path), 3);
        QCOMPARE(count("post", path), 3);
        QCOMPARE(count("GET", path), 1);
        QCOMPARE(count("", path), 4);
        QCOMPARE(count("POST", "/api/never/called"), 0);
        QCOMPARE(client().get("/api/_test/request-count").status, 400); // path is required
    }

    void platformBanAndHandoffNeedAKnownUser() {
        TestHttpReply reply = client().post("/api/_test/users/nobody.known/platform-ban", {{"banned", true}});
        QCOMPARE(reply.status, 404);
        // The user exists here, so the 400 comes from the missing "banned" field. The request
        // before had the field but no such user and got 404.
        reply = client().post("/api/_test/users/control.user/platform-ban", {});
        QCOMPARE(reply.status, 400);
        reply = client().post("/api/_test/handoff-codes", {{"username", "nobody.known"}});
        QCOMPARE(reply.status, 404);
    }
};

// The moc include below belongs to the Q_OBJECT class above, which has no header of its own.
QTEST_GUILESS_MAIN(TestTestControls)
#include "tst_localservice_test_controls.moc"
