#pragma once

#include "http/api_error.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// A request as route handlers see it, independent of the HTTP server library.
struct HttpRequest {
    QByteArray method; // upper case, e.g. "POST"
    QString path;      // decoded path, e.g. "/api/auth/login"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress remoteAddress;
    QHash<QString, QString> pathParams; // filled by the router

    // Header lookup ignoring case; a null array when absent.
    QByteArray header(QByteArrayView name) const;
    QString headerText(QByteArrayView name) const;
    QString pathParam(const QString& name) const { return pathParams.value(name); }
    // Loopback IPv4 arrives IPv6-mapped on dual-stack sockets; show it as plain IPv4.
    QString remoteAddressText() const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    QByteArray location;                          // for redirects
    QList<QPair<QByteArray, QByteArray>> headers; // any others
    // When set, the body is this file's content instead of `body`, sent as the client takes it.
    QString bodyFilePath;

    static HttpResponse json(const QJsonObject& object, int status = 200);
    static HttpResponse json(const QJsonArray& array, int status = 200);
    static HttpResponse noContent();
    static HttpResponse error(const ApiError& error);
    static HttpResponse file(const QString& path, const QByteArray& contentType);
};
