/*
 * Drives a real local service over HTTP through registration, login, token refresh, access-token
 * checks, handoff codes, platform bans and malformed bodies. initTestCase() starts one service
 * with test controls that the tests share, except the two about token expiry, which start their
 * own with a shorter lifetime. Accounts stay in the shared service for the whole run, so a test
 * uses names that no other test registers. Refusals are checked by HTTP status and error code
 * together, as clients depend on both.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QJsonDocument>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace serviceTest;

namespace {
// JWT segments are base64url without padding. Decoding and encoding share these options, so a
// rebuilt segment has the same form as a genuine one.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Index 0 is the header and 1 the claims. The signature is not checked, and a missing or
// unreadable segment gives an empty object, so the comparisons fail instead of the test crashing.
QJsonObject jwtSegment(const QString& token, int index) {
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(token.toLatin1().split('.').value(index), kBase64Url))
        .object();
}

// An undefined value removes the field, which lets a data row express "missing" next to wrong
// values. The object is a copy, so the caller's stays as it was.
QJsonObject withField(QJsonObject object, const QString& field, const QJsonValue& value) {
    if (value.isUndefined())
        object.remove(field);
    else
        object.insert(field, value);
    return object;
}
} // namespace

class TestAuth : public QObject {
    Q_OBJECT

private:
    // Declared before the client, so the client is destroyed first and the service outlives it.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;

    TestHttpClient& client() { return *m_client; }

    // A body that passes all checks for an unused name. Tests change one field of it, so a refusal
    // can only come from that field. Each call also fetches the legal catalog.
    QJsonObject validRegistration(const QString& username) {
        return {{"username", username},
                {"displayName", "Some Body"},
                {"email", username + "@example.test"},
                {"password", kPassword},
                {"acceptedLegalDocuments", requiredAcceptances(client())}};
    }

    // Works through a test control, so it needs the service started with --test-controls and no
    // administrator session.
    void setBanned(const QString& username, bool banned) {
        const TestHttpReply reply = client().post(
            QStringLiteral("/api/_test/users/%1/platform-ban").arg(username), {{"banned", banned}});
        QVERIFY2(reply.status == 204, reply.describe());
    }

    // A ban has to look the same on whichever path it is met: status, code and message. A failed
    // check marks the test as failed but returns only from this helper.
    static void verifyPlatformBan(const TestHttpReply& reply) {
        QVERIFY2(reply.status == 403, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.platform_banned"));
        QCOMPARE(reply.json().value("message").toString(),
                 QStringLiteral("Hesabın platform genelinde kısıtlanmış."));
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--test-controls"});
        // When this fails, Qt Test runs none of the test functions, so none of them meets a null
        // client.
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void registrationReturnsASessionRecord() {
        const TestHttpReply reply = client().post("/api/auth/register", validRegistration("new.comer"),
                                                  {{"X-Device-Label", "Test rig"}});
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonObject session = reply.json();
        const QJsonObject user = session.value("user").toObject();

        QCOMPARE(user.value("username").toString(), QStringLiteral("new.comer"));
        QCOMPARE(user.value("displayName").toString(), QStringLiteral("Some Body"));
        QCOMPARE(user.value("email").toString(), QStringLiteral("new.comer@example.test"));
        // QUuid::fromString() gives a null id for text it cannot parse, so this checks the format
        // as well as the presence.
        QVERIFY(!QUuid::fromString(user.value("id").toString()).isNull());
        // isNull() is false for a missing key, so these fields must be present and hold an
        // explicit JSON null.
        for (const char* nullable : {"avatarUrl", "bannerUrl", "aboutMe", "pronouns"})
            QVERIFY2(user.value(nullable).isNull(), nullable);
        QVERIFY(user.value("status").isString());
        // Compared as JSON values because toBool() would turn a missing field into false and let
        // it pass.
        QCOMPARE(user.value("isPlatformAdmin"), QJsonValue(false));
        QCOMPARE(user.value("allowDirectMessagesFromNonFriends"), QJsonValue(true));
        QVERIFY(!user.contains("passwordHash") && !user.contains("password"));

        const QString accessToken = session.value("accessToken").toString();
        // The tokens are read without the service's key; whether the signature holds is shown by
        // the request at the end.
        QCOMPARE(jwtSegment(accessToken, 0).value("alg").toString(), QStringLiteral("HS256"));
        const QJsonObject claims = jwtSegment(accessToken, 1);
        QCOMPARE(claims.value("sub").toString(), user.value("id").toString());
        QVERIFY(!claims.value("sid").toString().isEmpty());
        QVERIFY(!claims.value("jti").toString().isEmpty());
        // The difference of two claims does not depend on the clock of the test. 900 seconds are
        // 15 minutes.
        const qint64 lifetime = claims.value("exp").toInteger() - claims.value("iat").toInteger();
        QCOMPARE(lifetime, 900);

        // Refresh tokens are opaque base64url strings of 32 bytes.
        const QString refreshToken = session.value("refreshToken").toString();
        // 32 bytes are 256 bits, and at 6 bits per character that needs 43 characters once the
        // padding is dropped.
        QCOMPARE(refreshToken.size(), 43);
        // Without dots it cannot be mistaken for a JWT, whose segments are joined by them.
        QVERIFY(!refreshToken.contains('.') && !refreshToken.contains('='));

        // Shows that the token is accepted by the service, not just well formed.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(session)).status, 200);
    }

    // Spaces alone count as no name, so the account still gets something to show.
    void blankDisplayNameFallsBackToTheUsername() {
        const TestHttpReply reply = client().post(
            "/api/auth/register", withField(validRegistration("no.display"), "displayName", "   "));
        QVERIFY2(reply.status == 200, reply.describe());
        QCOMPARE(reply.json().value("user").toObject().value("displayName").toString(),
                 QStringLiteral("no.display"));
    }

    // Each row spoils one field of a valid registration. The username, e-mail and agreements have
    // codes of their own, while other fields answer with the general common.invalid_request.
    void registrationRules_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("code");

        // withField() takes the undefined value as an order to drop the field.
        QTest::newRow("username missing")
            << "username" << QJsonValue(QJsonValue::Undefined) << "auth.username_invalid";
        QTest::newRow("username too short") << "username" << QJsonValue("ab") << "auth.username_invalid";
        // QString(33, 'a') is a run of 33 letters, so only the length can be wrong.
        QTest::newRow("username too long")
            << "username" << QJsonValue(QString(33, 'a')) << "auth.username_invalid";
        QTest::newRow("username upper case") << "username" << QJsonValue("Shouty") << "auth.username_invalid";
        QTest::newRow("username double separator")
            << "username" << QJsonValue("a..b") << "auth.username_invalid";
        QTest::newRow("username leading separator")
            << "username" << QJsonValue("_abc") << "auth.username_invalid";
        // A number must be refused like a bad name, not converted to the text "42".
        QTest::newRow("username not a string") << "username" << QJsonValue(42) << "auth.username_invalid";
        QTest::newRow("email missing")
            << "email" << QJsonValue(QJsonValue::Undefined) << "auth.email_invalid";
        QTest::newRow("email without domain") << "email" << QJsonValue("rules@") << "auth.email_invalid";
        QTest::newRow("email without at")
            << "email" << QJsonValue("rules.example.test") << "auth.email_invalid";
        QTest::newRow("password 7 characters")
            << "password" << QJsonValue("1234567") << "common.invalid_request";
        QTest::newRow("password missing")
            << "password" << QJsonValue(QJsonValue::Undefined) << "common.invalid_request";
        // One past the limit; displayNameOf64CharactersIsAccepted() covers the longest name
        // allowed.
        QTest::newRow("display name 65 characters")
            << "displayName" << QJsonValue(QString(65, 'x')) << "common.invalid_request";
        // An empty list and a missing one mean the same, that nothing was accepted. A value that
        // is not a list, in the last row, is a malformed request instead.
        QTest::newRow("no agreements")
            << "acceptedLegalDocuments" << QJsonValue(QJsonArray()) << "auth.legal_documents_required";
        QTest::newRow("agreements missing") << "acceptedLegalDocuments" << QJsonValue(QJsonValue::Undefined)
                                            << "auth.legal_documents_required";
        QTest::newRow("agreements not a list")
            << "acceptedLegalDocuments" << QJsonValue("all") << "common.invalid_request";
    }

    // All rows use the same username, which works because none of them may create the account.
    void registrationRules() {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, code);
        const TestHttpReply reply =
            client().post("/api/auth/register", withField(validRegistration("rules.user"), field, value));
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), code);
        // The error body has a fixed shape: a message to show and a metadata object, present even
        // for simple refusals.
        QVERIFY(!reply.json().value("message").toString().isEmpty());
        QVERIFY(reply.json().value("metadata").isObject());
        // Nothing was created: the name is still free for a valid registration afterwards.
        QCOMPARE(login(client(), "rules.user").errorCode(), QStringLiteral("auth.invalid_credentials"));
    }

    // The counterpart of the 65-character row in registrationRules_data(); together they fix the
    // limit at exactly 64.
    void displayNameOf64CharactersIsAccepted() {
        const TestHttpReply reply =
            client().post("/api/auth/register",
                          withField(validRegistration("long.display"), "displayName", QString(64, 'x')));
        QVERIFY2(reply.status == 200, reply.describe());
    }

    void agreementsMustBeAcceptedAtTheirCurrentVersion_data() {
        QTest::addColumn<int>("variant");
        QTest::newRow("one required document left out") << 0;
        QTest::newRow("an outdated version") << 1;
        QTest::newRow("only the optional document") << 2;
    }

    // Sorts the catalog into required and optional documents, sends a faulty selection that has to
    // be refused, and then a complete one that has to work. That way the refusal cannot be blamed
    // on the rest of the request.
    void agreementsMustBeAcceptedAtTheirCurrentVersion() {
        QFETCH(int, variant);
        const TestHttpReply catalog = client().get("/api/legal/catalog");
        QJsonArray required;
        QJsonArray optional;
        for (const QJsonValue& value : catalog.json().value("documents").toArray()) {
            const QJsonObject document = value.toObject();
            const QJsonObject accepted{{"slug", document.value("slug")},
                                       {"version", document.value("version")}};
            (document.value("requiredForRegistration").toBool() ? required : optional).append(accepted);
        }
        // Preconditions of the variants: with two required documents, leaving one out still sends
        // a list that is not empty, and the last variant needs an optional document to send.
        QVERIFY(required.size() >= 2);
        QVERIFY(!optional.isEmpty());

        QJsonArray accepted = required;
        if (variant == 0) {
            accepted.removeLast();
        } else if (variant == 1) {
            // at() hands out a copy, so the changed document has to be put back with replace().
            QJsonObject outdated = accepted.at(0).toObject();
            outdated.insert("version", "1999.01");
            accepted.replace(0, outdated);
        } else {
            // The optional document is genuine and current, but it does not make up for the
            // required ones.
            accepted = optional;
        }
        const TestHttpReply reply =
            client().post("/api/auth/register",
                          withField(validRegistration("legal.check"), "acceptedLegalDocuments", accepted));
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.legal_documents_required"));

        // With every required document at its current version (plus the optional one) it works.
        QJsonArray everything = required;
        for (const QJsonValue& value : optional)
            everything.append(value);
        // Every row creates an account here, so the variant goes into the name: legal.ok0,
        // legal.ok1 and legal.ok2. legal.check can be reused because it is never registered.
        const TestHttpReply ok = client().post(
            "/api/auth/register", withField(validRegistration(QStringLiteral("legal.ok%1").arg(variant)),
                                            "acceptedLegalDocuments", everything));
        QVERIFY2(ok.status == 200, ok.describe());
    }

    void takenNamesAreRefusedIgnoringCase() {
        QCOMPARE(client().post("/api/auth/register", validRegistration("taken.name")).status, 200);

        QJsonObject sameName = validRegistration("taken.name");
        // A different e-mail leaves the username as the only clash, so the code shows which check
        // answered.
        sameName.insert("email", "other@example.test");
        TestHttpReply reply = client().post("/api/auth/register", sameName);
        QVERIFY2(reply.status == 409, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.username_taken"));

        QJsonObject sameEmail = validRegistration("other.name");
        // The reverse case: a new username with the address that validRegistration() gave
        // taken.name, in other capitals.
        sameEmail.insert("email", "TAKEN.NAME@Example.Test");
        reply = client().post("/api/auth/register", sameEmail);
        QVERIFY2(reply.status == 409, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.email_taken"));
    }

    // All rows must reach the same account, since the lookup ignores case and surrounding spaces.
    void loginAcceptsUsernameOrEmail_data() {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("username") << "login.user";
        QTest::newRow("e-mail") << "login.user@example.test";
        QTest::newRow("e-mail in capitals") << "LOGIN.USER@EXAMPLE.TEST";
        QTest::newRow("username in capitals") << "Login.User";
        QTest::newRow("surrounding spaces") << "  login.user ";
    }

    void loginAcceptsUsernameOrEmail() {
        QFETCH(QString, identifier);
        // The function runs once per data row, but the account can be registered only once; a
        // second try would be refused as taken. The flag is set after the check, so a failed
        // registration is tried again by the next row.
        static bool registered = false;
        if (!registered) {
            QCOMPARE(registerUser(client(), "login.user").status, 200);
            registered = true;
        }
        const TestHttpReply reply = login(client(), identifier);
        QVERIFY2(reply.status == 200, reply.describe());
        // The reply carries the stored form of the name, not the spelling typed at login.
        QCOMPARE(reply.json().value("user").toObject().value("username").toString(),
                 QStringLiteral("login.user"));
        QVERIFY(!reply.json().value("accessToken").toString().isEmpty());
        QVERIFY(!reply.json().value("refreshToken").toString().isEmpty());
    }

    void loginFailures_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");

        QTest::newRow("wrong password")
            << QJsonObject{{"identifier", "login.fail"}, {"password", "wrong-password"}}
            << "auth.invalid_credentials";
        // "CORRECT-HORSE-42": the case tolerance of the identifier must not extend to the
        // password.
        QTest::newRow("password in other case")
            << QJsonObject{{"identifier", "login.fail"}, {"password", kPassword.toUpper()}}
            << "auth.invalid_credentials";
        // The same code as for a wrong password, so the answer does not tell whether an account
        // exists.
        QTest::newRow("unknown user") << QJsonObject{{"identifier", "nobody.here"}, {"password", kPassword}}
                                      << "auth.invalid_credentials";
        // A missing password is treated as a wrong one, while a missing or blank identifier has
        // its own code because there is no account to look for.
        QTest::newRow("no password") << QJsonObject{{"identifier", "login.fail"}}
                                     << "auth.invalid_credentials";
        QTest::newRow("no identifier") << QJsonObject{{"password", kPassword}} << "auth.credential_required";
        QTest::newRow("blank identifier")
            << QJsonObject{{"identifier", "  "}, {"password", kPassword}} << "auth.credential_required";
    }

    void loginFailures() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        static bool registered = false;
        if (!registered) {
            QCOMPARE(registerUser(client(), "login.fail").status, 200);
            registered = true;
        }
        const TestHttpReply reply = client().post("/api/auth/login", body);
        // Never 401: clients answer a 401 with a token refresh, which would hide the error.
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), code);
    }

    void refreshRotatesTheToken() {
        const TestHttpReply registered = registerUser(client(), "rotating");
        QCOMPARE(registered.status, 200);
        const QJsonObject first = registered.json();

        const TestHttpReply refreshed = refresh(client(), first.value("refreshToken").toString());
        QVERIFY2(refreshed.status == 200, refreshed.describe());
        const QJsonObject second = refreshed.json();
        // Both tokens are replaced on a refresh. The access tokens may be issued within the same
        // second, so they have to differ in more than their times.
        QVERIFY(second.value("refreshToken").toString() != first.value("refreshToken").toString());
        QVERIFY(second.value("accessToken").toString() != first.value("accessToken").toString());
        QCOMPARE(second.value("user").toObject().value("username").toString(), QStringLiteral("rotating"));
        // The session continues: same session id in the new access token.
        QCOMPARE(jwtSegment(second.value("accessToken").toString(), 1).value("sid"),
                 jwtSegment(first.value("accessToken").toString(), 1).value("sid"));
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(second)).status, 200);

        // The old refresh token is spent.
        const TestHttpReply replay = refresh(client(), first.value("refreshToken").toString());
        // 401 instead of the 400 used for failed logins: the session cannot go on with this token,
        // and the user has to sign in again.
        QVERIFY2(replay.status == 401, replay.describe());
        QCOMPARE(replay.errorCode(), QStringLiteral("auth.refresh_token_invalid"));

        // Sent after the replay on purpose: trying the spent token must not end the session or use
        // up its current token.
        const TestHttpReply third = refresh(client(), second.value("refreshToken").toString());
        QVERIFY2(third.status == 200, third.describe());
    }

    // Unknown, empty, missing and mistyped tokens must give one and the same answer, unlike the
    // login, which tells a missing identifier from a wrong one.
    void refreshRefusesUnknownTokens_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("random") << QJsonObject{{"token", "bm90LWEtcmVhbC10b2tlbg"}};
        QTest::newRow("empty") << QJsonObject{{"token", ""}};
        QTest::newRow("missing") << QJsonObject{};
        QTest::newRow("not a string") << QJsonObject{{"token", 12}};
    }

    void refreshRefusesUnknownTokens() {
        QFETCH(QJsonObject, body);
        const TestHttpReply reply = client().post("/api/auth/refresh", body);
        QVERIFY2(reply.status == 401, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.refresh_token_invalid"));
    }

    void malformedAccessTokensAreRefused_data() {
        // The words in capitals are markers, not header values. Those cases need a genuine token
        // to alter, and the test function has one only after registering.
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("sendHeader");

        // The flag tells a request without the header from one whose header is empty, which the
        // byte array alone could not express.
        QTest::newRow("no header") << QByteArray() << false;
        QTest::newRow("empty bearer") << QByteArray("Bearer ") << true;
        QTest::newRow("not a JWT") << QByteArray("Bearer abc") << true;
        QTest::newRow("basic scheme") << QByteArray("Basic dXNlcjpwYXNz") << true;
        QTest::newRow("signature tampered") << QByteArray("TAMPER_SIGNATURE") << true;
        QTest::newRow("payload tampered") << QByteArray("TAMPER_PAYLOAD") << true;
        QTest::newRow("alg none") << QByteArray("ALG_NONE") << true;
    }

    void malformedAccessTokensAreRefused() {
        QFETCH(QByteArray, authorization);
        QFETCH(bool, sendHeader);
        static QJsonObject session;
        if (session.isEmpty()) {
            const TestHttpReply registered = registerUser(client(), "token.shapes");
            QCOMPARE(registered.status, 200);
            session = registered.json();
        }
        const QByteArray token = session.value("accessToken").toString().toLatin1();
        // Three segments: header, claims and signature. Each of the marker cases below alters one
        // of them and keeps the rest genuine.
        QList<QByteArray> parts = token.split('.');
        if (authorization == "TAMPER_SIGNATURE") {
            // Swaps the first character for a different one, whatever it was. The last character
            // would be a poor choice: in 43 characters for 32 bytes it holds two unused bits, so a
            // change there might decode to the same signature.
            parts[2][0] = parts[2][0] == 'A' ? 'B' : 'A';
            authorization = "Bearer " + parts.join('.');
        } else if (authorization == "TAMPER_PAYLOAD") {
            QJsonObject claims = jwtSegment(token, 1);
            // Extends the expiry by 86,400 seconds, one day, under the old signature. Accepting it
            // would mean that the claims are read without being verified.
            claims.insert("exp", claims.value("exp").toInteger() + 86400);
            parts[1] = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
            authorization = "Bearer " + parts.join('.');
        } else if (authorization == "ALG_NONE") {
            parts[0] = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(kBase64Url);
            // The final dot keeps the three-part form with an empty signature. A verifier that
            // trusts the token's own "alg" would let this through.
            authorization = "Bearer " + parts[0] + '.' + parts[1] + '.';
        }

        const TestHeaders headers =
            sendHeader ? TestHeaders{{"Authorization", authorization}} : TestHeaders{};
        // One GET, one PATCH and one POST, so the check is shown to guard different routes and
        // methods.
        for (const TestHttpReply& reply :
             {client().get("/api/auth/sessions", headers), client().patch("/api/users/me", {}, headers),
              client().post("/api/auth/sessions/revoke-others", {}, headers)}) {
            QVERIFY2(reply.status == 401, reply.describe());
            QCOMPARE(reply.errorCode(), QStringLiteral("auth.authentication_required"));
        }
        // The genuine token still works.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(session)).status, 200);
    }

    // The word "Bearer" is a scheme name, which HTTP compares without regard to case; the token
    // after it stays as issued.
    void bearerSchemeIgnoresCase() {
        const TestHttpReply registered = registerUser(client(), "scheme.case");
        QCOMPARE(registered.status, 200);
        const QByteArray token = registered.json().value("accessToken").toString().toLatin1();
        QCOMPARE(client().get("/api/auth/sessions", {{"Authorization", "bearer " + token}}).status, 200);
    }

    void expiredAccessTokensAreRefusedButRefreshWorks() {
        // With a lifetime of 0 the expiry equals the time of issue, so a token is expired from the
        // start and the test need not wait. It needs its own service because the option applies to
        // the whole process.
        LocalServiceProcess shortLived({"--access-token-lifetime", "0"});
        QVERIFY2(shortLived.start(), qPrintable(shortLived.errorString()));
        // Hides the member function client(), so the requests in this test go to the short-lived
        // service.
        TestHttpClient client(shortLived.baseUrl());

        const TestHttpReply registered = registerUser(client, "short.lived");
        QVERIFY2(registered.status == 200, registered.describe());
        const QJsonObject claims = jwtSegment(registered.json().value("accessToken").toString(), 1);
        QCOMPARE(claims.value("exp").toInteger(), claims.value("iat").toInteger());

        const TestHttpReply refused = client.get("/api/auth/sessions", authHeaders(registered.json()));
        QVERIFY2(refused.status == 401, refused.describe());
        QCOMPARE(refused.errorCode(), QStringLiteral("auth.authentication_required"));

        // The refresh token has to outlive the access token, or a client could never renew an
        // expired session.
        const TestHttpReply refreshed = refresh(client, registered.json().value("refreshToken").toString());
        QVERIFY2(refreshed.status == 200, refreshed.describe());
        // The renewed token has the same zero lifetime, so it is refused as well even though the
        // refresh succeeded.
        QCOMPARE(client.get("/api/auth/sessions", authHeaders(refreshed.json())).status, 401);
    }

    void accessTokensExpireAfterTheirLifetime() {
        LocalServiceProcess oneSecond({"--access-token-lifetime", "1"});
        QVERIFY2(oneSecond.start(), qPrintable(oneSecond.errorString()));
        TestHttpClient client(oneSecond.baseUrl());
        const TestHttpReply registered = registerUser(client, "one.second");
        QVERIFY2(registered.status == 200, registered.describe());
        const QJsonObject claims = jwtSegment(registered.json().value("accessToken").toString(), 1);
        QCOMPARE(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 1);
        // Built once, so every poll below sends the same token and a 401 can only come from its
        // ageing.
        const TestHeaders headers = authHeaders(registered.json());
        // Repeats the request until it is refused. The 10-second limit is generous for a
        // one-second token and only matters on a slow machine or when expiry fails.
        QTRY_COMPARE_WITH_TIMEOUT(client.get("/api/auth/sessions", headers).status, 401, 10000);
    }

    void handoffCodesAreSingleUse() {
        QCOMPARE(registerUser(client(), "handoff.user").status, 200);
        // A test control issues the code directly, so the test needs no browser sign-in.
        const TestHttpReply created =
            client().post("/api/_test/handoff-codes", {{"username", "handoff.user"}});
        QVERIFY2(created.status == 200, created.describe());
        const QString code = created.json().value("code").toString();
        QVERIFY(!code.isEmpty());

        const TestHttpReply exchanged =
            client().post("/api/auth/handoff/exchange", {{"code", code}}, {{"X-Device-Label", "Desktop"}});
        QVERIFY2(exchanged.status == 200, exchanged.describe());
        QCOMPARE(exchanged.json().value("user").toObject().value("username").toString(),
                 QStringLiteral("handoff.user"));
        // An exchanged code gives a full session: its access token works, and its refresh token
        // can be used too.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(exchanged.json())).status, 200);
        QCOMPARE(refresh(client(), exchanged.json().value("refreshToken").toString()).status, 200);

        // The first exchange succeeded, so only its having used up the code can explain this
        // refusal.
        const TestHttpReply again = client().post("/api/auth/handoff/exchange", {{"code", code}});
        QVERIFY2(again.status == 400, again.describe());
        QCOMPARE(again.errorCode(), QStringLiteral("auth.handoff_code_invalid"));
    }

    void handoffFailures_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        // A missing and a blank code both count as not given; only a code with content is looked
        // up and found invalid.
        QTest::newRow("missing") << QJsonObject{} << "auth.handoff_code_required";
        QTest::newRow("blank") << QJsonObject{{"code", " "}} << "auth.handoff_code_required";
        QTest::newRow("unknown") << QJsonObject{{"code", "never-issued"}} << "auth.handoff_code_invalid";
    }

    void handoffFailures() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const TestHttpReply reply = client().post("/api/auth/handoff/exchange", body);
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), code);
    }

    void platformBanBlocksEverySessionPath() {
        const TestHttpReply registered = registerUser(client(), "banned.user");
        QCOMPARE(registered.status, 200);
        const QJsonObject session = registered.json();
        // Fetched before the ban, so the exchange below shows that a code already issued does not
        // get around it.
        const QString handoffCode = client()
                                        .post("/api/_test/handoff-codes", {{"username", "banned.user"}})
                                        .json()
                                        .value("code")
                                        .toString();

        setBanned("banned.user", true);
        verifyPlatformBan(login(client(), "banned.user"));
        // This refusal must not spend the token, because the same one is used again after the ban
        // is lifted.
        verifyPlatformBan(refresh(client(), session.value("refreshToken").toString()));
        verifyPlatformBan(client().get("/api/auth/sessions", authHeaders(session)));
        // The body is a valid change, so the ban is the only reason to refuse it.
        verifyPlatformBan(client().patch("/api/users/me", {{"status", "idle"}}, authHeaders(session)));
        verifyPlatformBan(client().post("/api/auth/sessions/revoke-others", {}, authHeaders(session)));
        verifyPlatformBan(client().post("/api/auth/handoff/exchange", {{"code", handoffCode}}));
        // A wrong password is still just wrong; the ban is not revealed without it.
        QCOMPARE(login(client(), "banned.user", "not-the-password").errorCode(),
                 QStringLiteral("auth.invalid_credentials"));

        // Lifting the ban restores the existing session and its refresh token.
        setBanned("banned.user", false);
        // These are the tokens from before the ban, so it must have blocked the session without
        // deleting it.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(session)).status, 200);
        QCOMPARE(refresh(client(), session.value("refreshToken").toString()).status, 200);
        QCOMPARE(login(client(), "banned.user").status, 200);
    }

    void malformedBodiesAreRefusedWithoutHarm_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");

        // Ends right after a colon, where JSON needs a value, so it breaks off in the middle of an
        // object.
        const QByteArray truncated = R"({"identifier": "x", "password":)";
        QTest::newRow("register") << QByteArray("POST") << "/api/auth/register" << truncated;
        QTest::newRow("login") << QByteArray("POST") << "/api/auth/login" << truncated;
        QTest::newRow("refresh") << QByteArray("POST") << "/api/auth/refresh" << QByteArray("{token: abc}");
        // Valid JSON but an array where an object is expected, so parsing alone does not catch it.
        QTest::newRow("handoff") << QByteArray("POST") << "/api/auth/handoff/exchange"
                                 << QByteArray("[\"code\"]");
        QTest::newRow("profile") << QByteArray("PATCH") << "/api/users/me" << QByteArray("not json at all");
        QTest::newRow("test control")
            << QByteArray("POST") << "/api/_test/fail-next" << QByteArray("{\"path\"");
        // The length is given because the first byte is zero; without it the text would end there
        // and an empty body would be sent.
        QTest::newRow("binary") << QByteArray("POST") << "/api/auth/login" << QByteArray("\x00\xff\xfe{", 4);
    }

    void malformedBodiesAreRefusedWithoutHarm() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        static QJsonObject session;
        if (session.isEmpty()) {
            const TestHttpReply registered = registerUser(client(), "bad.bodies");
            QCOMPARE(registered.status, 200);
            session = registered.json();
        }
        // send() passes the bytes on as they are, where post() would build proper JSON. Every row
        // carries a valid session, so the profile request gets past the sign-in check and fails on
        // its body.
        const TestHttpReply reply = client().send(method, path, body, authHeaders(session));
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("common.invalid_request"));
        // Two kinds of harm are ruled out: the process must not have ended, and it must still
        // answer an ordinary request.
        QVERIFY(m_service->isRunning());
        QCOMPARE(client().get("/api/legal/catalog").status, 200);
    }
};

QTEST_GUILESS_MAIN(TestAuth)
#include "tst_localservice_auth.moc"
