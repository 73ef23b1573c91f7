/*
 * Tests the router, the JSON body helpers and the test controls directly in memory, with request
 * objects built by hand and no network. The routes are registered once in initTestCase, and their
 * handlers echo the route's name and path parameters, which lets the dispatch table tell which
 * route was chosen. The body tests separate a value, an absent value and an error. The test
 * controls count requests and can answer in place of a handler; each of their tests makes its own
 * instance, so no counts carry over.
 */
#include "http/json_body.h"
#include "http/router.h"
#include "testcontrols/test_controls.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Fills only method, path and body. The path parameters stay empty here, and the router supplies
// them when it matches a route.
HttpRequest request(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.body = body;
    return r;
}

// A body that is not a JSON object yields an empty string, so a wrong answer shows up as a failed
// comparison.
QString errorCode(const HttpResponse& response) {
    return QJsonDocument::fromJson(response.body).object().value("code").toString();
}

// Answers with the route's name and its path parameters, so tests can see which route ran.
Router::Handler echo(const QString& name) {
    // The name is captured by value because the router keeps the handler long after echo() has
    // returned.
    return [name](const HttpRequest& r) {
        QJsonObject params;
        for (auto it = r.pathParams.cbegin(); it != r.pathParams.cend(); ++it)
            params.insert(it.key(), it.value());
        return HttpResponse::json(QJsonObject{{"route", name}, {"params", params}});
    };
}
} // namespace

class TestRouter : public QObject {
    Q_OBJECT

private:
    Router m_router;

private slots:
    void initTestCase() {
        // Registered before the literal "revoke-others" route of the same method, so a router that
        // simply took the first match would fail the "literal beats parameter" row.
        m_router.add("POST", "/api/auth/sessions/{sessionId}", echo("post-to-session"));
        m_router.add("GET", "/api/auth/sessions", echo("list"));
        m_router.add("POST", "/api/auth/sessions/revoke-others", echo("revoke-others"));
        m_router.add("DELETE", "/api/auth/sessions/{sessionId}", echo("revoke"));
        m_router.add("POST", "/api/_test/users/{username}/platform-ban", echo("ban"));
        // The dots mark a tail parameter, which takes the rest of the path including its slashes;
        // a plain parameter takes exactly one segment.
        m_router.add("GET", "/storage/objects/{key...}", echo("object"));
    }

    // Rows expecting 404 or 405 leave the route and parameter columns empty, since dispatch()
    // returns before reading them.
    void dispatch_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("paramName");
        QTest::addColumn<QString>("paramValue");

        QTest::newRow("exact") << QByteArray("GET") << "/api/auth/sessions" << 200 << "list"
                               << ""
                               << "";
        // The slash at the end is ignored, so both spellings reach the same handler.
        QTest::newRow("trailing slash") << QByteArray("GET") << "/api/auth/sessions/" << 200 << "list"
                                        << ""
                                        << "";
        QTest::newRow("literal beats parameter")
            << QByteArray("POST") << "/api/auth/sessions/revoke-others" << 200 << "revoke-others"
            << ""
            << "";
        QTest::newRow("parameter when no literal matches")
            << QByteArray("POST") << "/api/auth/sessions/abc" << 200 << "post-to-session"
            << "sessionId"
            << "abc";
        QTest::newRow("parameter") << QByteArray("DELETE") << "/api/auth/sessions/abc-123" << 200 << "revoke"
                                   << "sessionId"
                                   << "abc-123";
        QTest::newRow("parameter in the middle")
            << QByteArray("POST") << "/api/_test/users/ayse.yilmaz/platform-ban" << 200 << "ban"
            << "username"
            << "ayse.yilmaz";
        QTest::newRow("tail of one segment")
            << QByteArray("GET") << "/storage/objects/a.png" << 200 << "object"
            << "key"
            << "a.png";
        QTest::newRow("tail of several segments")
            << QByteArray("GET") << "/storage/objects/attachments/c/u" << 200 << "object"
            << "key"
            << "attachments/c/u";
        // The router passes the tail on exactly as written. It does not resolve the dots, so a
        // handler that maps the key to a file has to check it itself.
        QTest::newRow("tail keeps dot segments for the handler to judge")
            << QByteArray("GET") << "/storage/objects/a/../../b" << 200 << "object"
            << "key"
            << "a/../../b";
        // The tail must hold at least one segment, so the bare prefix is an unknown path.
        QTest::newRow("tail needs a segment") << QByteArray("GET") << "/storage/objects" << 404 << ""
                                              << ""
                                              << "";
        QTest::newRow("unknown path") << QByteArray("GET") << "/api/nothing" << 404 << ""
                                      << ""
                                      << "";
        QTest::newRow("prefix of a route") << QByteArray("GET") << "/api/auth" << 404 << ""
                                           << ""
                                           << "";
        // "a/b" is two segments, and the session parameter can take only one, so no route fits.
        QTest::newRow("longer than a route") << QByteArray("GET") << "/api/auth/sessions/a/b" << 404 << ""
                                             << ""
                                             << "";
        // A path that exists under another method gives 405, not 404: GET is registered for this
        // path and PUT is not.
        QTest::newRow("known path, wrong method") << QByteArray("PUT") << "/api/auth/sessions" << 405 << ""
                                                  << ""
                                                  << "";
        // The same holds when the path matches only through a parameter: "abc" fits the POST and
        // DELETE routes, but neither serves GET.
        QTest::newRow("parameter route, wrong method")
            << QByteArray("GET") << "/api/auth/sessions/abc" << 405 << ""
            << ""
            << "";
    }

    void dispatch() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, route);
        QFETCH(QString, paramName);
        QFETCH(QString, paramValue);

        const HttpResponse response = m_router.dispatch(request(method, path));
        QCOMPARE(response.status, status);
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        // Errors have no route to compare, so their common shape is checked instead: a code, a
        // text message and a metadata object.
        if (status != 200) {
            QCOMPARE(body.value("code").toString(), status == 404
                                                        ? QStringLiteral("common.not_found")
                                                        : QStringLiteral("common.method_not_allowed"));
            QVERIFY(body.value("message").isString());
            QVERIFY(body.value("metadata").isObject());
            return;
        }
        QCOMPARE(body.value("route").toString(), route);
        // Rows without a parameter leave the name empty and skip this check.
        if (!paramName.isEmpty())
            QCOMPARE(body.value("params").toObject().value(paramName).toString(), paramValue);
    }

    void jsonBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
        // A missing body is not an error; it reads as an object without fields, and so does one of
        // whitespace only.
        QTest::newRow("empty body is an empty object") << QByteArray() << true;
        QTest::newRow("whitespace only") << QByteArray(" \n") << true;
        QTest::newRow("truncated") << QByteArray(R"({"a":)") << false;
        // Valid JSON is not enough: the top level must be an object, so arrays and plain strings
        // are refused.
        QTest::newRow("array") << QByteArray("[1,2]") << false;
        QTest::newRow("string") << QByteArray(R"("text")") << false;
        QTest::newRow("not JSON") << QByteArray("username=alice") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"") << false;
    }

    void jsonBody() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const Outcome<QJsonObject> parsed = parseJsonObject(request("POST", "/x", body));
        QCOMPARE(parsed.ok(), accepted);
        // The error exists only on refusal, so it is read only in that case.
        if (!accepted) {
            QCOMPARE(parsed.error().status, 400);
            QCOMPARE(parsed.error().code, QStringLiteral("common.invalid_request"));
        }
    }

    // The helpers have three results: an error for a wrong type, success holding an empty optional
    // when the field is absent, and success holding a value. The leading star unwraps the optional
    // inside a successful result.
    void typedFieldsRefuseWrongTypes() {
        const QJsonObject body{
            {"text", "a"}, {"flag", true}, {"number", 3}, {"fraction", 1.5}, {"null", QJsonValue()}};
        QCOMPARE(*optionalString(body, "text").value(), QStringLiteral("a"));
        QVERIFY(!optionalString(body, "missing").value().has_value());
        // An explicit null is treated like a missing key, not like a wrong type.
        QVERIFY(!optionalString(body, "null").value().has_value());
        QVERIFY(!optionalString(body, "flag").ok());
        QCOMPARE(*optionalBool(body, "flag").value(), true);
        QVERIFY(!optionalBool(body, "text").ok());
        QCOMPARE(*optionalInt(body, "number").value(), 3);
        // 1.5 is refused instead of being cut down to 1.
        QVERIFY(!optionalInt(body, "fraction").ok());
        QVERIFY(!optionalInt(body, "text").ok());
        // The error carries the key of the offending field, so the caller can tell which one was
        // wrong.
        QCOMPARE(optionalInt(body, "text").error().metadata.value("field").toString(),
                 QStringLiteral("text"));
    }

    // An empty result from intercept() means the request may go on to its handler. It is counted
    // all the same.
    void testControlsCountEveryRequest() {
        TestControls controls;
        for (int i = 0; i < 3; ++i)
            QVERIFY(!controls.intercept(request("POST", "/api/auth/refresh")));
        QVERIFY(!controls.intercept(request("GET", "/api/auth/refresh")));
        QCOMPARE(controls.requestCount("POST", "/api/auth/refresh"), 3);
        // The method is compared without regard to case, so "post" finds the three POST requests.
        QCOMPARE(controls.requestCount("post", "/api/auth/refresh"), 3);
        QCOMPARE(controls.requestCount("GET", "/api/auth/refresh"), 1);
        // An empty method sums over all methods: three POST and one GET make 4.
        QCOMPARE(controls.requestCount("", "/api/auth/refresh"), 4);
        QCOMPARE(controls.requestCount("POST", "/api/auth/login"), 0);
    }

    void testControlsInjectFailures() {
        TestControls controls;
        // The fields are method, path, status, body and the number of times to answer. The method
        // is given in lower case and still has to match a PATCH request.
        controls.addFailure({"patch", "/api/users/me", 503, {{"code", "common.unavailable"}}, 2});
        // Without a method the failure applies to any of them. The empty body object is sent as
        // "{}", and the single use is spent by whichever request comes first.
        controls.addFailure({{}, "/api/auth/refresh", 401, {}, 1});

        QVERIFY(!controls.intercept(request("GET", "/api/users/me")));          // other method
        QVERIFY(!controls.intercept(request("PATCH", "/api/users/me/avatar"))); // not the exact path
        // The two requests above did not match, so they used up nothing and both answers are still
        // available. With the later request that passes through, PATCH on this path reaches the
        // count of 3 checked at the end.
        for (int i = 0; i < 2; ++i) {
            const std::optional<HttpResponse> injected =
                controls.intercept(request("PATCH", "/api/users/me"));
            // Checked before the optional is dereferenced; on failure QVERIFY leaves the function,
            // so the lines below never touch an empty one.
            QVERIFY(injected);
            QCOMPARE(injected->status, 503);
            QCOMPARE(errorCode(*injected), QStringLiteral("common.unavailable"));
        }
        QVERIFY(!controls.intercept(request("PATCH", "/api/users/me"))); // used up

        const std::optional<HttpResponse> anyMethod = controls.intercept(request("GET", "/api/auth/refresh"));
        QVERIFY(anyMethod);
        QCOMPARE(anyMethod->status, 401);
        QCOMPARE(anyMethod->body, QByteArray("{}"));
        // The GET before it took the only use, so the POST passes although the failure was open to
        // any method.
        QVERIFY(!controls.intercept(request("POST", "/api/auth/refresh")));
        // Injected answers are still counted.
        QCOMPARE(controls.requestCount("PATCH", "/api/users/me"), 3);
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "tst_localservice_router.moc"
