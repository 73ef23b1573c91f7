#pragma once

#include "test_http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Shortcuts for tests that drive a running local service through its API.
namespace serviceTest {

inline const QString kPassword = QStringLiteral("correct-horse-42");

// {slug, version} of every required agreement, at its current version.
QJsonArray requiredAcceptances(TestHttpClient& client);

// Registers username (e-mail username@example.test) with all required agreements accepted.
TestHttpReply registerUser(TestHttpClient& client, const QString& username, const TestHeaders& headers = {});
TestHttpReply login(TestHttpClient& client, const QString& identifier, const QString& password = kPassword,
                    const TestHeaders& headers = {});
TestHttpReply refresh(TestHttpClient& client, const QString& refreshToken, const TestHeaders& headers = {});

// A request body as sent: compact JSON.
QByteArray json(const QJsonObject& object);

// Authorization plus, when given, the X-Refresh-Token that identifies the caller's own session.
TestHeaders authHeaders(const QJsonObject& session, bool withRefreshToken = false);

} // namespace serviceTest
