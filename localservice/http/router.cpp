/*
 * Picks the handler for a request by comparing path segments with the registered patterns.
 * dispatch goes through all routes, keeps the match with the most literal segments for the
 * request's method, and passes the captured parameters on in the request.
 */
#include "http/router.h"

namespace {
bool isParameter(const QString& segment) {
    return segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}

bool isTail(const QString& segment) {
    return isParameter(segment) && segment.endsWith(QLatin1String("...}"));
}
} // namespace

void Router::add(const QByteArray& method, const QString& pattern, Handler handler) {
    m_routes.push_back(Route{method.toUpper(), splitPath(pattern), std::move(handler)});
}

QStringList Router::splitPath(const QString& path) {
    // Empty parts are dropped from patterns and paths alike, so "/api//users/" matches the same
    // routes as "/api/users".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool Router::matches(const Route& route, const QStringList& segments, QHash<QString, QString>* params) {
    const bool tail = !route.segments.isEmpty() && isTail(route.segments.last());
    // A tail needs at least one segment of its own: "/files/{key...}" has two segments, so
    // "/files" fails and "/files/a/b" passes.
    if (tail ? segments.size() < route.segments.size() : route.segments.size() != segments.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString& expected = route.segments.at(i);
        if (tail && i == route.segments.size() - 1) {
            // Five characters go: the opening brace, three dots and the closing brace. "{key...}"
            // has 8 characters, so mid(1, 3) gives "key", and for "/files/a/b" its value is "a/b".
            found.insert(expected.mid(1, expected.size() - 5), segments.mid(i).join(QLatin1Char('/')));
        } else if (isParameter(expected)) {
            found.insert(expected.mid(1, expected.size() - 2), segments.at(i));
        } else if (expected != segments.at(i)) {
            return false;
        }
    }
    *params = std::move(found);
    return true;
}

HttpResponse Router::dispatch(HttpRequest request) const {
    // A literal segment is more specific than a parameter, whatever the registration order:
    // "/sessions/revoke-others" wins over "/sessions/{sessionId}".
    const QStringList segments = splitPath(request.path);
    bool pathKnown = false;
    const Route* best = nullptr;
    qsizetype bestLiterals = -1;
    QHash<QString, QString> bestParams;
    for (const Route& route : m_routes) {
        QHash<QString, QString> params;
        if (!matches(route, segments, &params))
            continue;
        pathKnown = true;
        // Each parameter adds one entry to params, so the rest are literals: 2 for
        // "/sessions/revoke-others", 1 for "/sessions/{sessionId}". This count relies on distinct
        // parameter names within a pattern.
        const qsizetype literals = route.segments.size() - params.size();
        // pathKnown is already set, so a path that matches only under other methods ends in 405.
        // On equal counts the route added first stays.
        if (route.method != request.method || literals <= bestLiterals)
            continue;
        best = &route;
        bestLiterals = literals;
        bestParams = std::move(params);
    }
    if (!best)
        return HttpResponse::error(pathKnown ? errors::methodNotAllowed() : errors::routeNotFound());
    request.pathParams = std::move(bestParams);
    return best->handler(request);
}
