/*
 * Opens a hub connection's HTTP handshake and turns the answer into an id, a token and a list of
 * transports. negotiate() sends the POST, sorts out network and status failures, and hands a
 * successful body to parseNegotiateResponse(). The resulting connectionToken goes into
 * connectionUrl(), which builds the address a transport then uses.
 */
#include "hub/negotiate.h"

#include "core/logging.h"
#include "net/http_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace zephrin {

Result<NegotiateResponse, HubError> parseNegotiateResponse(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed or empty input ends here too, since fromJson() then gives a null document.
    if (!document.isObject())
        return HubError{HubError::Kind::Protocol, QStringLiteral("negotiation answer is not a JSON object")};
    const QJsonObject object = document.object();
    if (object.value("error").isString())
        return HubError{HubError::Kind::Protocol, object.value("error").toString()};
    if (object.contains("url"))
        return HubError{HubError::Kind::Protocol, QStringLiteral("redirecting negotiation is not supported")};

    NegotiateResponse response;
    response.connectionId = object.value("connectionId").toString();
    response.connectionToken = object.value("connectionToken").toString();
    // A missing negotiateVersion reads as 0, so the token becomes the connectionId. With version 1
    // and the token "t" it stays "t"; version 1 without a token also falls back to the id.
    if (object.value("negotiateVersion").toInt(0) < 1 || response.connectionToken.isEmpty())
        response.connectionToken = response.connectionId; // version 0 uses the id itself
    if (response.connectionToken.isEmpty())
        return HubError{HubError::Kind::Protocol, QStringLiteral("negotiation answer without a connection")};
    // A missing list reads as an empty array, so the answer is still accepted, with no transports.
    // Entries without a name are skipped.
    for (const QJsonValue& transport : object.value("availableTransports").toArray()) {
        const QString name = transport.toObject().value("transport").toString();
        if (!name.isEmpty())
            response.transports.append(name);
    }
    return response;
}

QCoro::Task<Result<NegotiateResponse, HubError>> negotiate(HttpTransport& http, QUrl hubUrl,
                                                           QString accessToken) {
    QUrl url = hubUrl;
    // Extends the path alone, so "/hub?a=1" becomes "/hub/negotiate?a=1&negotiateVersion=1".
    url.setPath(url.path() + QStringLiteral("/negotiate"));
    QUrlQuery query(hubUrl);
    query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
    url.setQuery(query);

    HttpRequest request{"POST", url, {}, {}};
    if (!accessToken.isEmpty())
        request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("Content-Type", "text/plain;charset=UTF-8");
    const HttpResponse response = co_await http.send(std::move(request));
    if (response.networkFailed)
        co_return HubError{HubError::Kind::Transport,
                           QStringLiteral("negotiation failed: %1").arg(response.errorText)};
    // Kept apart from other statuses so that a caller can tell a refused token by
    // isUnauthorized(), the check runStart() makes before it refreshes the session.
    if (response.status == 401)
        co_return HubError::unauthorized();
    if (!response.isSuccess())
        co_return HubError{HubError::Kind::Transport,
                           QStringLiteral("negotiation failed: Status code '%1'").arg(response.status)};
    co_return parseNegotiateResponse(response.body);
}

QUrl connectionUrl(const QUrl& hubUrl, const QString& connectionToken) {
    QUrl url = hubUrl;
    QUrlQuery query(hubUrl);
    // QUrlQuery expects values already encoded. A bare "+" would stay as it is and can be read as
    // a space, so "a+b" is passed as "a%2Bb".
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(connectionToken)));
    url.setQuery(query);
    return url;
}

} // namespace zephrin
