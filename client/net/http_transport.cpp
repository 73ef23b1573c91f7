/*
 * Sends a request through the shared QNetworkAccessManager, suspends until the reply has finished
 * and copies the outcome into a plain HttpResponse. An answer with a 4xx or 5xx status still
 * counts as a response; only a reply without a status is a network failure.
 */
#include "net/http_transport.h"

#include "core/logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <memory>

namespace zephrin {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Header names match in any case, so setting "content-type" replaces the value of
    // "Content-Type" and keeps its first spelling.
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    if (!m_userAgent.isEmpty())
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    // The reply is released with deleteLater because the coroutine may resume from the reply's own
    // signal, where deleting it directly is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.sendCustomRequest(networkRequest, request.method, request.body),
        [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        response.networkFailed = true;
        response.errorText = reply->errorString();
        qCInfo(lcNet) << request.method << request.url.path() << "network failure:" << response.errorText;
        co_return response;
    }
    response.status = status.toInt();
    response.body = reply->readAll();
    co_return response;
}

} // namespace zephrin
