/*
 * Looks up request headers, prints the client's address and builds the common kinds of response.
 * An error response is an ordinary JSON response that takes its status from the ApiError.
 */
#include "http/http_types.h"

#include <QJsonDocument>

QByteArray HttpRequest::header(QByteArrayView name) const {
    // The first match wins, so later repeats of the same header are ignored.
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpRequest::headerText(QByteArrayView name) const {
    const QByteArray value = header(name);
    if (value.isNull())
        return {};
    return QString::fromUtf8(value).trimmed();
}

QString HttpRequest::remoteAddressText() const {
    bool isMapped = false;
    const quint32 ipv4 = remoteAddress.toIPv4Address(&isMapped);
    if (isMapped)
        return QHostAddress(ipv4).toString();
    return remoteAddress.toString();
}

HttpResponse HttpResponse::json(const QJsonObject& object, int status) {
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

HttpResponse HttpResponse::json(const QJsonArray& array, int status) {
    return {status, QJsonDocument(array).toJson(QJsonDocument::Compact), "application/json"};
}

HttpResponse HttpResponse::noContent() {
    return {204, {}, {}};
}

HttpResponse HttpResponse::error(const ApiError& error) {
    return json(error.toJson(), error.status);
}

// Only the path is stored. The file is opened when the response is written, so an unreadable one
// turns into a 500 there.
HttpResponse HttpResponse::file(const QString& path, const QByteArray& contentType) {
    HttpResponse response{200, {}, contentType};
    response.bodyFilePath = path;
    return response;
}
