/*
 * Wraps the account requests that service tests repeat, from registering and signing in to
 * refreshing and building headers. Replies are returned unchecked, so a caller can use the same
 * helper for success and for an expected refusal. The session object from a successful reply is
 * what authHeaders() turns into headers for later requests.
 */
#include "service_test_helpers.h"

#include <QJsonDocument>

namespace serviceTest {

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Asks the catalog on each call, so tests keep working when an agreement gets a new version.
// Optional documents are left out.
QJsonArray requiredAcceptances(TestHttpClient& client) {
    QJsonArray accepted;
    const TestHttpReply catalog = client.get("/api/legal/catalog");
    for (const QJsonValue& value : catalog.json().value("documents").toArray()) {
        const QJsonObject document = value.toObject();
        if (document.value("requiredForRegistration").toBool())
            accepted.append(
                QJsonObject{{"slug", document.value("slug")}, {"version", document.value("version")}});
    }
    return accepted;
}

// Makes two requests, the catalog first and then the registration. The e-mail is derived from the
// username, so a unique name also gives a unique address.
TestHttpReply registerUser(TestHttpClient& client, const QString& username, const TestHeaders& headers) {
    return client.post("/api/auth/register",
                       {{"username", username},
                        {"email", username + "@example.test"},
                        {"password", kPassword},
                        {"acceptedLegalDocuments", requiredAcceptances(client)}},
                       headers);
}

TestHttpReply login(TestHttpClient& client, const QString& identifier, const QString& password,
                    const TestHeaders& headers) {
    return client.post("/api/auth/login", {{"identifier", identifier}, {"password", password}}, headers);
}

TestHttpReply refresh(TestHttpClient& client, const QString& refreshToken, const TestHeaders& headers) {
    return client.post("/api/auth/refresh", {{"token", refreshToken}}, headers);
}

TestHeaders authHeaders(const QJsonObject& session, bool withRefreshToken) {
    TestHeaders headers = TestHttpClient::bearer(session.value("accessToken").toString());
    // Added only on request, because a refresh token is not needed to authorize an ordinary call.
    if (withRefreshToken)
        headers.append(
            TestHeaders::value_type("X-Refresh-Token", session.value("refreshToken").toString().toUtf8()));
    return headers;
}

} // namespace serviceTest
