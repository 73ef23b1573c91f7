/*
 * Turns asynchronous network requests into blocking calls that return plain values. The verb
 * methods only prepare a body and pass it to send(), which resolves the path, runs an event loop
 * until the reply finishes or the time is up, and copies the outcome into a TestHttpReply. A
 * running Qt application is therefore needed.
 */
#include "test_http_client.h"

#include <QBuffer>
#include <QNetworkRequest>
#include <QSignalSpy>

QByteArray TestHttpReply::describe() const {
    return "HTTP " + QByteArray::number(status) + " " + body;
}

TestHttpClient::TestHttpClient(QUrl baseUrl, int timeoutMs)
    : m_baseUrl(std::move(baseUrl))
    , m_timeoutMs(timeoutMs) {}

QUrl TestHttpClient::resolve(const QString& path) const {
    QUrl url = m_baseUrl;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    // Replaces any path the base URL had, so callers give the full one. "/api/items?page=2" splits
    // at index 10 into "/api/items" and "page=2".
    url.setPath(path.left(query));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    return url;
}

TestHeaders TestHttpClient::bearer(const QString& accessToken) {
    return {{"Authorization", "Bearer " + accessToken.toUtf8()}};
}

TestHttpReply TestHttpClient::get(const QString& path, const TestHeaders& headers) {
    return send("GET", path, {}, headers);
}

TestHttpReply TestHttpClient::post(const QString& path, const QJsonObject& body, const TestHeaders& headers) {
    // An empty object still serializes to "{}", so a post without arguments sends two bytes and a
    // JSON content type.
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

TestHttpReply TestHttpClient::patch(const QString& path, const QJsonObject& body,
                                    const TestHeaders& headers) {
    return send("PATCH", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

TestHttpReply TestHttpClient::deleteResource(const QString& path, const TestHeaders& headers) {
    return send("DELETE", path, {}, headers);
}

TestHttpReply TestHttpClient::send(const QByteArray& method, const QString& path, const QByteArray& body,
                                   const TestHeaders& headers) {
    QNetworkRequest request(resolve(path));
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Set after the default content type, so a caller's own Content-Type header replaces it.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QBuffer* buffer = nullptr;
    QNetworkReply* reply = nullptr;
    if (body.isEmpty()) {
        reply = m_network.sendCustomRequest(request, method);
    } else {
        buffer = new QBuffer;
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        reply = m_network.sendCustomRequest(request, method, buffer);
        // The buffer has to stay alive while the request reads from it; as a child of the reply it
        // is deleted together with it.
        buffer->setParent(reply);
    }

    TestHttpReply result;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished will not signal again, so waiting for it would use up the
    // whole timeout.
    if (!reply->isFinished() && !finished.wait(m_timeoutMs)) {
        reply->abort();
        // Set by hand because abort() reports a cancelled operation on the reply; status stays 0.
        result.networkError = QNetworkReply::TimeoutError;
        reply->deleteLater();
        return result;
    }
    // Without an HTTP answer the attribute is invalid and converts to 0. An answer such as 404
    // keeps its status and body and also sets networkError.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    result.networkError = reply->error();
    reply->deleteLater();
    return result;
}
