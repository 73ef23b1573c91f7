#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

// The outcome of one request: status 0 means no HTTP answer arrived (see networkError).
struct TestHttpReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray jsonArray() const { return QJsonDocument::fromJson(body).array(); }
    // The "code" of an error body.
    QString errorCode() const { return json().value("code").toString(); }
    // Status, code and body in one line, for failure messages.
    QByteArray describe() const;
};

using TestHeaders = QList<QPair<QByteArray, QByteArray>>;

// A minimal blocking JSON client for tests: each call runs the event loop until the reply is
// finished (bounded by a generous timeout) and returns what came back.
class TestHttpClient {
public:
    explicit TestHttpClient(QUrl baseUrl, int timeoutMs = 60000);

    // Paths are relative to the base URL: "/api/auth/login", "/api/_test/request-count?path=...".
    TestHttpReply get(const QString& path, const TestHeaders& headers = {});
    TestHttpReply post(const QString& path, const QJsonObject& body = {}, const TestHeaders& headers = {});
    TestHttpReply patch(const QString& path, const QJsonObject& body, const TestHeaders& headers = {});
    TestHttpReply deleteResource(const QString& path, const TestHeaders& headers = {});
    // Sends the body bytes as they are (for malformed JSON and other raw cases).
    TestHttpReply send(const QByteArray& method, const QString& path, const QByteArray& body,
                       const TestHeaders& headers = {});

    static TestHeaders bearer(const QString& accessToken);

private:
    QUrl resolve(const QString& path) const;

    QUrl m_baseUrl;
    int m_timeoutMs;
    QNetworkAccessManager m_network;
};
