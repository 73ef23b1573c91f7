/*
 * Runs the API client, token store and authorized fetch against a real local service started with
 * its test controls on. Each test works with its own `ClientFixture`, while `m_control` talks to
 * the same service from outside: it queues failures for coming requests and reads how many
 * requests arrived. The outcome is then read from three places: the answer the caller got, the
 * tokens and storage that remain, and the hook counters for hub stops, hub restarts and reloads.
 * The service process is shared by all tests, so request counts are compared as differences and
 * queued failures have to be used up by the test that queued them.
 */
#include "client_fixture.h"
#include "i18n/i18n.h"
#include "net/authorized_fetch.h"
#include "net/jwt.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {
const QString sessionsPath = QStringLiteral("/auth/sessions");
}

class TestApiClientE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_control;

    // A running total for the whole service process, so tests read it before and after the step
    // they check and compare the difference.
    int refreshCount() const {
        return m_control->get("/api/_test/request-count?method=POST&path=/api/auth/refresh")
            .json()
            .value("count")
            .toInt();
    }

    // Makes the service answer the next `count` matching requests with this status and body.
    // `apiPath` is written as the client's calls write it, without the `/api` prefix, which is
    // added here. A refused control request marks the test as failed but returns only from this
    // helper, not from the test.
    void failNext(const QString& method, const QString& apiPath, int status, const QJsonObject& body,
                  int count = 1) {
        const auto reply = m_control->post("/api/_test/fail-next", {{"method", method},
                                                                    {"path", "/api" + apiPath},
                                                                    {"status", status},
                                                                    {"body", body},
                                                                    {"count", count}});
        QVERIFY2(reply.status == 200 || reply.status == 204, reply.describe().constData());
    }

    // Returns null when the sign-in fails, so callers check the pointer before using it.
    std::unique_ptr<ClientFixture> signedInClient() {
        auto client = std::make_unique<ClientFixture>(m_service->baseUrl());
        if (!client->signIn())
            return nullptr;
        return client;
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void cleanupTestCase() { m_service.reset(); }

    void tenRequestsMeetingAnExpiringTokenShareOneRefresh() {
        auto client = signedInClient();
        QVERIFY(client);
        const QString oldToken = *client->tokens.readAccessToken();
        // The token has to count as expiring before the calls start; otherwise they would go out
        // with it and no refresh would happen.
        client->ageAccessToken(30);
        const int before = refreshCount();

        // QCoro tasks start running when they are created, so all ten calls are under way before
        // the first one is waited for. Waiting inside the first loop would run them one after
        // another and would not test the sharing.
        std::vector<QCoro::Task<ApiResult>> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(client->api.get(sessionsPath));
        for (auto& call : calls) {
            const ApiResult result = QCoro::waitFor(call);
            if (!result.ok())
                QFAIL(qPrintable(QStringLiteral("kind %1 status %2 %3")
                                     .arg(int(result.error().kind))
                                     .arg(result.error().status)
                                     .arg(result.error().code())));
        }
        QCOMPARE(refreshCount() - before, 1);
        const QString newToken = *client->tokens.readAccessToken();
        QVERIFY(newToken != oldToken);
        // Every one of the ten went out with the new token, none with the expiring one.
        const QJsonArray digests =
            m_control->get("/api/_test/bearer-digests?method=GET&path=/api/auth/sessions")
                .json()
                .value("digests")
                .toArray();
        // Also keeps the start index of the loop below from going negative.
        QVERIFY(digests.size() >= 10);
        // The service reports a hex SHA-256 digest of each bearer token instead of the token, so
        // the expected value is built the same way.
        const QString newDigest = QString::fromLatin1(
            QCryptographicHash::hash(newToken.toUtf8(), QCryptographicHash::Sha256).toHex());
        // The list can begin with requests of earlier tests, so just the last ten are compared:
        // with 13 digests, indexes 3 to 12.
        for (qsizetype i = digests.size() - 10; i < digests.size(); ++i)
            QCOMPARE(digests.at(i).toString(), newDigest);
        QCOMPARE(client->hooks.restarts, 0); // the request step never asks for a hub restart
        QCOMPARE(client->hooks.reloads, 0);
    }

    // A refresh answer that arrives after the session ended (signed out, or another account
    // signed in meanwhile) is dropped: it never stores tokens or a user again.
    void aRefreshAnswerAfterTheSessionEndedIsDropped_data() {
        // An empty name stands for the row in which nobody signs in again.
        QTest::addColumn<QString>("nextUser");
        QTest::newRow("signed out") << QString();
        QTest::newRow("another account signed in") << QStringLiteral("ayse.yilmaz");
    }
    void aRefreshAnswerAfterTheSessionEndedIsDropped() {
        QFETCH(QString, nextUser);
        auto client = signedInClient();
        QVERIFY(client);
        // Order matters here: the refresh must be in flight before the session is cleared, and its
        // answer must be awaited after the next account, if there is one, has signed in.
        QSignalSpy stored(&client->tokens, &TokenStore::sessionStored);
        auto refresh = client->tokens.refreshSession(); // the request is on its way
        QVERIFY(client->tokens.refreshInFlight());
        client->tokens.clearSession();
        std::optional<QString> nextToken;
        if (!nextUser.isEmpty()) {
            QVERIFY(client->signIn(nextUser));
            nextToken = client->tokens.readAccessToken();
            // Drops the signal of the new sign-in, so anything counted later could come only from
            // the late refresh answer.
            stored.clear();
        }
        QVERIFY(!QCoro::waitFor(std::move(refresh)));
        QCOMPARE(stored.size(), 0);
        // In the signed-out row both sides are empty optionals, and the missing user below reads
        // as an empty name, equal to `nextUser`. In the other row the new account's token and name
        // must be unchanged.
        QCOMPARE(client->tokens.readAccessToken(), nextToken);
        QCOMPARE(client->tokens.readUser().value_or(QJsonObject()).value("username").toString(), nextUser);
    }

    void aFreshTokenIsUsedWithoutRefreshing() {
        auto client = signedInClient();
        QVERIFY(client);
        // Counterpart to the expiring-token test: a token straight from the sign-in must not cost
        // a refresh request.
        const int before = refreshCount();
        QVERIFY(QCoro::waitFor(client->api.get(sessionsPath)).ok());
        QCOMPARE(refreshCount() - before, 0);
    }

    void failedRefreshSignsOutAndReloadsWithoutAnswering() {
        auto client = signedInClient();
        QVERIFY(client);
        // Stored just so that its removal can be seen at the end: ending the session also has to
        // clear this entry of the session storage.
        client->sessionStorage.setItem(storage_keys::voiceResume, "{}");
        // Two failures on different paths act in sequence: the 401 on the list request makes the
        // client refresh, and the 401 on that refresh ends the session. Both are queued before the
        // call because the client goes from one to the other by itself.
        failNext("GET", sessionsPath, 401, {{"code", "auth.authentication_required"}});
        failNext("POST", "/auth/refresh", 401, {{"code", "auth.refresh_token_invalid"}});

        const ApiResult result = QCoro::waitFor(client->api.get(sessionsPath));
        QVERIFY(!result.ok());
        QVERIFY(result.error().isSessionEnded());
        QCOMPARE(client->hooks.stops, 1);
        QCOMPARE(client->hooks.reloads, 1);
        QVERIFY(!client->tokens.readAccessToken());
        QVERIFY(!client->tokens.readRefreshToken());
        QVERIFY(!client->localStorage.getItem(storage_keys::user));
        QVERIFY(!client->sessionStorage.getItem(storage_keys::voiceResume));
    }

    void aSecondUnauthorizedAfterTheRetryReachesTheCaller() {
        auto client = signedInClient();
        QVERIFY(client);
        const int before = refreshCount();
        // A count of 2 covers the first attempt and the retry after the refresh. With 1 the retry
        // would succeed and the caller would see no error.
        failNext("GET", sessionsPath, 401, {{"code", "auth.authentication_required"}}, 2);

        const ApiResult result = QCoro::waitFor(client->api.get(sessionsPath));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, ApiError::Kind::Http);
        QCOMPARE(result.error().status, 401);
        QCOMPARE(refreshCount() - before, 1);
        QCOMPARE(client->hooks.restarts, 1); // the 401 path refreshes with a hub restart
        QCOMPARE(client->hooks.reloads, 0);
        QVERIFY(client->tokens.readAccessToken());
        // and the retry really was the last attempt
        QVERIFY(QCoro::waitFor(client->api.get(sessionsPath)).ok());
    }

    void anUnauthorizedRefreshNeverStartsAnotherRefresh() {
        auto client = signedInClient();
        QVERIFY(client);
        const int before = refreshCount();
        // Calls the refresh endpoint as an ordinary API request with a bad token. If its 401 were
        // treated like that of other paths, the client would answer a failed refresh with another
        // refresh.
        const ApiResult result =
            QCoro::waitFor(client->api.post("/auth/refresh", QJsonObject{{"token", "not-a-refresh-token"}}));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().status, 401);
        QCOMPARE(result.error().code(), QStringLiteral("auth.refresh_token_invalid"));
        QCOMPARE(refreshCount() - before, 1); // the call itself, nothing more
        QCOMPARE(client->hooks.reloads, 0);
    }

    void aTokenWithoutExpiryIsSentUntilTheServiceRefusesIt() {
        auto client = signedInClient();
        QVERIFY(client);
        const QString refreshToken = *client->tokens.readRefreshToken();
        // Replaces just the access token with text that has no readable expiry and keeps the real
        // refresh token, so the refresh after the service's refusal can succeed.
        client->tokens.storeSession(
            {QStringLiteral("opaque-not-a-jwt"), refreshToken, QJsonObject{{"id", "x"}}});
        // Even a margin of 1e9 does not make it expiring: without an expiry there is nothing to
        // compare, so the client cannot refresh ahead of the request.
        QVERIFY(!isTokenExpiring(*client->tokens.readAccessToken(), 1e9));
        const int before = refreshCount();

        QVERIFY(QCoro::waitFor(client->api.get(sessionsPath)).ok());
        QCOMPARE(refreshCount() - before, 1);
        QVERIFY(*client->tokens.readAccessToken() != QStringLiteral("opaque-not-a-jwt"));
    }

    void anExpiringTokenWithoutRefreshTokenGoesOutBareAndSignsOut() {
        auto client = signedInClient();
        QVERIFY(client);
        // An empty refresh token leaves nothing to refresh with. The call must then end the
        // session without sending a refresh request, which the unchanged count below shows.
        client->tokens.storeSession({*client->tokens.readAccessToken(), QString(), QJsonObject{{"id", "x"}}});
        client->ageAccessToken(10);
        const int before = refreshCount();

        const ApiResult result = QCoro::waitFor(client->api.get(sessionsPath));
        QVERIFY(result.error().isSessionEnded());
        QCOMPARE(refreshCount() - before, 0);
        QCOMPARE(client->hooks.reloads, 1);
        QVERIFY(!client->tokens.readAccessToken());
    }

    void joinedRefreshRestartsTheHubOnce() {
        auto client = signedInClient();
        QVERIFY(client);
        const int before = refreshCount();
        // The second call joins the refresh started by the first, hence one request for both. Its
        // wish for a hub restart must still be honoured although the first caller asked for none.
        auto plain = client->tokens.refreshSession(false);
        auto wantsRestart = client->tokens.refreshSession(true);
        QVERIFY(QCoro::waitFor(plain).has_value());
        QVERIFY(QCoro::waitFor(wantsRestart).has_value());
        QCOMPARE(refreshCount() - before, 1);
        // Retried for a while, since the restart may come after both callers have their answer.
        QTRY_COMPARE(client->hooks.restarts, 1);

        // The restart wish belongs to the finished refresh and must not carry over to this one, so
        // the counter stays at 1.
        QVERIFY(QCoro::waitFor(client->tokens.refreshSession(false)).has_value());
        QCOMPARE(client->hooks.restarts, 1);
    }

    void platformBanEndsTheSessionAndStillAnswersTheCaller() {
        // Registers an account of its own, because the ban stays in the shared service and would
        // lock the demo user out of the other tests.
        QVERIFY(m_control
                    ->post("/api/auth/register", {{"username", "banned_soon"},
                                                  {"email", "banned_soon@zephrin.local"},
                                                  {"password", "password-123"},
                                                  {"acceptedLegalDocuments", legalAcceptances()}})
                    .status == 200);
        ClientFixture client(m_service->baseUrl());
        QVERIFY(client.signIn("banned_soon", "password-123"));
        QVERIFY(m_control->post("/api/_test/users/banned_soon/platform-ban", {{"banned", true}}).status <
                300);

        const ApiResult result = QCoro::waitFor(client.api.get(sessionsPath));
        QVERIFY(!result.ok());
        // Unlike a failed refresh, the ban hands the service's own 403 and code to the caller,
        // while the hub stop, the reload and the clearing of the tokens happen as well.
        QCOMPARE(result.error().status, 403);
        QCOMPARE(result.error().code(), QStringLiteral("auth.platform_banned"));
        QCOMPARE(client.hooks.stops, 1);
        QCOMPARE(client.hooks.reloads, 1);
        QVERIFY(!client.tokens.readAccessToken());
    }

    void aForbiddenAnswerWithoutTheBanWordingIsPassedOn() {
        auto client = signedInClient();
        QVERIFY(client);
        // Carries the same code as a real ban but another message. The code alone must therefore
        // not end the session.
        failNext("GET", sessionsPath, 403,
                 {{"code", "auth.platform_banned"}, {"message", "Missing permission"}});
        const ApiResult result = QCoro::waitFor(client->api.get(sessionsPath));
        QCOMPARE(result.error().status, 403);
        QCOMPARE(client->hooks.stops, 0);
        QCOMPARE(client->hooks.reloads, 0);
        QVERIFY(client->tokens.readAccessToken());
    }

    void errorCodesWithMetadataFillTheirPlaceholders() {
        auto client = signedInClient();
        QVERIFY(client);
        // The number in the metadata has to appear in the translated text: `retryAfterSeconds` 7
        // becomes "in 7 seconds". The service's own message is not what the user reads.
        failNext("GET", sessionsPath, 429,
                 {{"code", "common.rate_limited"},
                  {"message", "Too many requests"},
                  {"metadata", QJsonObject{{"retryAfterSeconds", 7}}}});
        const ApiResult result = QCoro::waitFor(client->api.get(sessionsPath));
        I18n i18n;
        i18n.setLocale(Locale::En);
        QCOMPARE(describeApiError(result.error(), i18n),
                 QStringLiteral("You are going too fast. Try again in 7 seconds."));
    }

    void aNetworkFailureMapsToTheNetworkText() {
        // Listening without a port number lets the system pick a free one. After the close nothing
        // listens there, so the connection fails without any service involved.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();

        ClientFixture client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
        const ApiResult result = QCoro::waitFor(client.api.get(sessionsPath));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, ApiError::Kind::Network);
        I18n i18n;
        i18n.setLocale(Locale::En);
        // The third argument names a fallback text. A network failure has a text of its own, which
        // must win over it.
        QCOMPARE(describeApiError(result.error(), i18n, "login.error.generic"),
                 QStringLiteral("The server could not be reached. Check your connection and try again."));
        QCOMPARE(client.hooks.reloads, 0);
    }

    void authorizedFetchRetriesOnceAndNeverSignsOut() {
        auto client = signedInClient();
        QVERIFY(client);
        HttpRequest request;
        request.url = client->endpoints.api(sessionsPath);

        // One failure: the first attempt gets 401, the token is refreshed with a hub restart, and
        // the second attempt gets 200.
        failNext("GET", sessionsPath, 401, {{"code", "auth.authentication_required"}});
        auto retried = QCoro::waitFor(authorizedFetch(client->tokens, client->http, request));
        QVERIFY(retried);
        QCOMPARE(retried->status, 200);
        QCOMPARE(client->hooks.restarts, 1);

        // Two failures: the retry is refused too, and its 401 is returned to the caller as a plain
        // response instead of ending the session.
        failNext("GET", sessionsPath, 401, {{"code", "auth.authentication_required"}}, 2);
        auto refused = QCoro::waitFor(authorizedFetch(client->tokens, client->http, request));
        QVERIFY(refused);
        QCOMPARE(refused->status, 401);

        // With retrying switched off, the single queued failure is already the final answer. The
        // reload count of 0 below covers all three cases.
        failNext("GET", sessionsPath, 401, {{"code", "auth.authentication_required"}});
        auto untried = QCoro::waitFor(
            authorizedFetch(client->tokens, client->http, request, {.retryUnauthorized = false}));
        QCOMPARE(untried->status, 401);
        QCOMPARE(client->hooks.reloads, 0);

        // Without a signed-in user the fetch gives no response at all, and the unchanged request
        // count shows that nothing was sent to the service.
        ClientFixture signedOut(m_service->baseUrl());
        const int before = m_control->get("/api/_test/request-count?method=GET&path=/api/auth/sessions")
                               .json()
                               .value("count")
                               .toInt();
        QVERIFY(!QCoro::waitFor(authorizedFetch(signedOut.tokens, signedOut.http, request)));
        QCOMPARE(m_control->get("/api/_test/request-count?method=GET&path=/api/auth/sessions")
                     .json()
                     .value("count")
                     .toInt(),
                 before);
    }

private:
    // Registration has to name the accepted documents, so the slugs and versions are read from the
    // service's current catalog instead of being fixed here. Documents not required for
    // registration are left out.
    QJsonArray legalAcceptances() {
        QJsonArray accepted;
        const auto catalog = m_control->get("/api/legal/catalog").json().value("documents").toArray();
        for (const auto& doc : catalog) {
            const auto object = doc.toObject();
            if (object.value("requiredForRegistration").toBool())
                accepted.append(
                    QJsonObject{{"slug", object.value("slug")}, {"version", object.value("version")}});
        }
        return accepted;
    }
};

// Runs the tests with an event loop but no GUI. The moc include after it is needed because the
// `Q_OBJECT` class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestApiClientE2e)
#include "tst_api_client_e2e.moc"
