#pragma once

#include "http/http_types.h"

#include <QStringList>
#include <functional>
#include <vector>

// Maps "METHOD /path/{param}" to handlers. A pattern segment in braces matches any one
// non-empty segment and is handed to the handler as a path parameter. A last segment written
// {param...} takes one or more remaining segments, joined by "/" (storage keys are paths).
class Router {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    void add(const QByteArray& method, const QString& pattern, Handler handler);

    // Unknown paths answer 404 and known paths with another method 405, both as error bodies.
    HttpResponse dispatch(HttpRequest request) const;

    static QStringList splitPath(const QString& path);

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };

    static bool matches(const Route& route, const QStringList& segments, QHash<QString, QString>* params);

    std::vector<Route> m_routes;
};
