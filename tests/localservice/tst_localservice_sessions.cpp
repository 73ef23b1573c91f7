/*
 * Checks over HTTP how the service lists, identifies and revokes a user's sign-in sessions. Each
 * simulated device is a separate login with its own label, and a session's id is found again by
 * looking that label up in the session list. The service starts without demo data and is shared by
 * all tests, so sessions pile up per user. The tests therefore use separate accounts where exact
 * counts matter, and those counts include the session created by registration. Slots run in
 * declaration order, and some counts hold only in that order.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QDateTime>
#include <QTest>
#include <memory>

using namespace serviceTest;

namespace {
// Returns an empty object when the id is absent, which the revocation test uses as proof that a
// session has left the list.
QJsonObject entryById(const QJsonArray& entries, const QString& id) {
    for (const QJsonValue& value : entries) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

// Returns every flagged id instead of the first, so comparing with a one-element list fails both
// when no session is current and when several are.
QStringList currentIds(const QJsonArray& entries) {
    QStringList ids;
    for (const QJsonValue& value : entries) {
        if (value.toObject().value("isCurrent").toBool())
            ids.append(value.toObject().value("id").toString());
    }
    return ids;
}
} // namespace

class TestSessions : public QObject {
    Q_OBJECT

private:
    // Declared before the client so that it is destroyed after it.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;

    TestHttpClient& client() { return *m_client; }

    // Signs the user in from a named device; returns the session record.
    QJsonObject signInFrom(const QString& username, const QByteArray& device) {
        // Each call is a fresh login and adds a session, even for a label used before. A failed
        // login gives an empty object, whose missing tokens make later requests fail.
        const TestHttpReply reply =
            login(client(), username, kPassword,
                  {{"X-Device-Label", device}, {"User-Agent", "Zephrin/0.1 " + device}});
        return reply.status == 200 ? reply.json() : QJsonObject{};
    }

    // A refused request looks the same as an empty list here. Tests that care about the status
    // call the endpoint directly.
    QJsonArray listSessions(const TestHeaders& headers) {
        const TestHttpReply reply = client().get("/api/auth/sessions", headers);
        return reply.status == 200 ? reply.jsonArray() : QJsonArray{};
    }

    // The session id is not in the session record; find it by the device label.
    QString sessionIdOf(const QJsonObject& session, const QString& device) {
        // Any session of the same user will do for the lookup; it need not be the one being
        // searched for. The first matching label wins, so labels should be unique per user, hence
        // names such as "Laptop 2".
        for (const QJsonValue& value : listSessions(authHeaders(session))) {
            if (value.toObject().value("deviceLabel").toString() == device)
                return value.toObject().value("id").toString();
        }
        return {};
    }

private slots:
    // Registration itself signs the user in, so each account begins with one session labelled
    // "Registration".
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>();
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        for (const char* name : {"list.user", "revoke.user", "others.user", "stranger"})
            QCOMPARE(registerUser(client(), name, {{"X-Device-Label", "Registration"}}).status, 200);
    }

    // The exact counts for list.user and stranger hold only while this runs ahead of the tests
    // that sign them in again. For stranger that is registration plus "Elsewhere", which makes 2.
    void listShowsEachDeviceOnce() {
        const QJsonObject laptop = signInFrom("list.user", "Laptop");
        const QJsonObject phone = signInFrom("list.user", "Phone");
        QVERIFY(!laptop.isEmpty() && !phone.isEmpty());

        const TestHttpReply reply = client().get("/api/auth/sessions", authHeaders(laptop, true));
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonArray entries = reply.jsonArray();
        QCOMPARE(entries.size(), 3); // registration, laptop, phone

        const QString laptopId = sessionIdOf(laptop, "Laptop");
        const QJsonObject entry = entryById(entries, laptopId);
        QCOMPARE(entry.value("deviceLabel").toString(), QStringLiteral("Laptop"));
        QCOMPARE(entry.value("userAgent").toString(), QStringLiteral("Zephrin/0.1 Laptop"));
        // The test client runs on the same machine, so the service sees the loopback address.
        QCOMPARE(entry.value("ipAddress").toString(), QStringLiteral("127.0.0.1"));
        // Comparing with QJsonValue(true) also fails if the field is missing or is not a boolean.
        QCOMPARE(entry.value("isCurrent"), QJsonValue(true));
        const QDateTime lastSeen =
            QDateTime::fromString(entry.value("lastSeenAt").toString(), Qt::ISODateWithMs);
        // An unreadable timestamp gives an invalid QDateTime, so this comes before the time zone
        // and age checks.
        QVERIFY(lastSeen.isValid());
        QCOMPARE(lastSeen.timeSpec(), Qt::UTC);
        // Ten minutes either way is wide enough for a slow run but still catches a wrong time zone
        // offset of an hour.
        QVERIFY(qAbs(lastSeen.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QCOMPARE(currentIds(entries), QStringList{laptopId});

        // Each user sees only their own sessions.
        QCOMPARE(listSessions(authHeaders(signInFrom("stranger", "Elsewhere"))).size(), 2);
    }

    void currentSessionFollowsTheRefreshTokenHeader() {
        const QJsonObject laptop = signInFrom("list.user", "Laptop 2");
        const QJsonObject phone = signInFrom("list.user", "Phone 2");
        const QString laptopId = sessionIdOf(laptop, "Laptop 2");
        // Looked up through the laptop's headers, which works because both sessions belong to
        // list.user.
        const QString phoneId = sessionIdOf(laptop, "Phone 2");
        QVERIFY(!laptopId.isEmpty() && !phoneId.isEmpty());

        // The refresh token decides, even when the access token belongs to another session.
        TestHeaders headers = authHeaders(laptop);
        headers.append(
            TestHeaders::value_type("X-Refresh-Token", phone.value("refreshToken").toString().toUtf8()));
        // The access token is the laptop's and the refresh token the phone's, and only the phone
        // is marked current.
        QCOMPARE(currentIds(listSessions(headers)), QStringList{phoneId});

        // Without the header, or with one that matches nothing, the access token's session is current.
        QCOMPARE(currentIds(listSessions(authHeaders(laptop))), QStringList{laptopId});
        // Headers are rebuilt for each case because append() would leave the previous refresh
        // token in the list beside the new one.
        headers = authHeaders(laptop);
        headers.append(TestHeaders::value_type("X-Refresh-Token", "unknown-token"));
        // An unknown refresh token does not fail the request; it is passed over and the access
        // token decides.
        QCOMPARE(currentIds(listSessions(headers)), QStringList{laptopId});

        // Another user's refresh token is not taken as this caller's session.
        const QJsonObject stranger = signInFrom("stranger", "Stranger device");
        headers = authHeaders(laptop);
        headers.append(
            TestHeaders::value_type("X-Refresh-Token", stranger.value("refreshToken").toString().toUtf8()));
        QCOMPARE(currentIds(listSessions(headers)), QStringList{laptopId});
    }

    // One session ends another session of the same user; the caller's own session must come
    // through untouched.
    void revokingOneSessionEndsIt() {
        const QJsonObject keep = signInFrom("revoke.user", "Keep");
        const QJsonObject drop = signInFrom("revoke.user", "Drop");
        const QString dropId = sessionIdOf(keep, "Drop");
        QVERIFY(!dropId.isEmpty());

        const TestHttpReply reply =
            client().deleteResource("/api/auth/sessions/" + dropId, authHeaders(keep, true));
        QVERIFY2(reply.status == 204, reply.describe());
        QVERIFY(reply.body.isEmpty());

        // Checked from the surviving session, since the revoked one can no longer list anything.
        QVERIFY(entryById(listSessions(authHeaders(keep)), dropId).isEmpty());
        // Both of its tokens stop working at once.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(drop)).errorCode(),
                 QStringLiteral("auth.authentication_required"));
        // Testing the refresh token separately matters: if it still worked, the dropped device
        // could obtain new access.
        QCOMPARE(refresh(client(), drop.value("refreshToken").toString()).errorCode(),
                 QStringLiteral("auth.refresh_token_invalid"));
        // Revoking it again finds nothing.
        QCOMPARE(client().deleteResource("/api/auth/sessions/" + dropId, authHeaders(keep)).status, 404);
        // Runs after both delete requests, so it covers the repeated one as well.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(keep)).status, 200);
    }

    void revokingTheCurrentSessionSignsItOut() {
        const QJsonObject self = signInFrom("revoke.user", "Self");
        const QString selfId = sessionIdOf(self, "Self");
        // The request is authorised by the very session it removes, so it still answers 204; only
        // the next request is refused.
        QCOMPARE(client().deleteResource("/api/auth/sessions/" + selfId, authHeaders(self)).status, 204);
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(self)).status, 401);
    }

    void otherUsersSessionsCannotBeRevoked_data() {
        QTest::addColumn<QString>("target");
        // A marker, not an id: the real id exists only after a login, so the test body swaps it
        // in.
        QTest::newRow("another user's session") << "STRANGER";
        QTest::newRow("unknown id") << "00000000-0000-0000-0000-000000000000";
        // A malformed id is treated like an unknown one and gets 404, not a separate format error.
        QTest::newRow("not a uuid") << "not-a-session";
    }

    void otherUsersSessionsCannotBeRevoked() {
        QFETCH(QString, target);
        const QJsonObject stranger = signInFrom("stranger", "Stranger phone");
        // Keep this row first. Every row signs in another "Stranger phone", and the lookup by
        // label is unambiguous only while there is just one.
        if (target == QLatin1String("STRANGER"))
            target = sessionIdOf(stranger, "Stranger phone");
        const QJsonObject attacker = signInFrom("revoke.user", "Attacker");

        const TestHttpReply reply =
            client().deleteResource("/api/auth/sessions/" + target, authHeaders(attacker));
        QVERIFY2(reply.status == 404, reply.describe());
        // All three rows expect the same code, so the reply does not reveal whether an id belongs
        // to somebody else.
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.session_not_found"));
        // The refused request must also have had no effect, so the other user's session is tried
        // once more.
        QCOMPARE(client().get("/api/auth/sessions", authHeaders(stranger)).status, 200);
    }

    void revokeOthersKeepsTheCurrentSession() {
        const QJsonObject a = signInFrom("others.user", "Device A");
        const QJsonObject b = signInFrom("others.user", "Device B");
        const QJsonObject c = signInFrom("others.user", "Device C");
        // Registration plus devices A, B and C.
        QCOMPARE(listSessions(authHeaders(a)).size(), 4);

        // Device B's refresh token names the session to keep, although A's access token is used.
        TestHeaders headers = authHeaders(a);
        headers.append(
            TestHeaders::value_type("X-Refresh-Token", b.value("refreshToken").toString().toUtf8()));
        // Sent with A's access token, yet A is among the sessions this request ends, because the
        // refresh token header points to B.
        const TestHttpReply reply = client().post("/api/auth/sessions/revoke-others", {}, headers);
        QVERIFY2(reply.status == 204, reply.describe());

        // Has to be read through B, the only session left that can still sign a request.
        const QJsonArray remaining = listSessions(authHeaders(b));
        QCOMPARE(remaining.size(), 1);
        QCOMPARE(remaining.at(0).toObject().value("deviceLabel").toString(), QStringLiteral("Device B"));
        QCOMPARE(remaining.at(0).toObject().value("isCurrent"), QJsonValue(true));
        // For both ended sessions the access token and the refresh token are tried, since either
        // one alone would keep the device signed in.
        for (const QJsonObject& gone : {a, c}) {
            QCOMPARE(client().get("/api/auth/sessions", authHeaders(gone)).status, 401);
            QCOMPARE(refresh(client(), gone.value("refreshToken").toString()).status, 401);
        }
        // The kept session must still be renewable, not just listed.
        QCOMPARE(refresh(client(), b.value("refreshToken").toString()).status, 200);
    }

    void revokeOthersWithoutHeaderKeepsTheAccessTokensSession() {
        const QJsonObject a = signInFrom("others.user", "Device D");
        // The result is not needed; this login only provides a session to be ended. Sessions left
        // by the previous test are ended by the same request, so the count of 1 does not depend on
        // them.
        signInFrom("others.user", "Device E");
        QCOMPARE(client().post("/api/auth/sessions/revoke-others", {}, authHeaders(a)).status, 204);
        const QJsonArray remaining = listSessions(authHeaders(a));
        QCOMPARE(remaining.size(), 1);
        QCOMPARE(remaining.at(0).toObject().value("deviceLabel").toString(), QStringLiteral("Device D"));
    }

    void sessionsWithoutDeviceLabelReportNull() {
        // Calls login() directly because signInFrom() sends a device label every time.
        const TestHttpReply reply = login(client(), "stranger", kPassword, {{"User-Agent", ""}});
        QCOMPARE(reply.status, 200);
        const QJsonArray entries = listSessions(authHeaders(reply.json()));
        const QStringList current = currentIds(entries);
        // Must pass before first() is used below, which requires a non-empty list.
        QCOMPARE(current.size(), 1);
        const QJsonObject entry = entryById(entries, current.first());
        // isNull() is true only for an explicit JSON null. A missing key reads as undefined and
        // fails, so the service has to send the field.
        QVERIFY(entry.value("deviceLabel").isNull());
        // Only the presence of the key is required, whatever value an empty User-Agent header
        // leads to.
        QVERIFY(entry.contains("userAgent"));
    }
};

// Needs no display, like any test built on QCoreApplication; the generated .moc file must be
// included after the class it describes.
QTEST_GUILESS_MAIN(TestSessions)
#include "tst_localservice_sessions.moc"
