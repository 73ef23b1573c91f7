/*
 * Builds the service's URLs by appending a fixed prefix, and for REST calls the caller's path, to
 * the configured API origin.
 */
#include "net/endpoints.h"

namespace zephrin {

namespace {
QUrl withPath(const QUrl& origin, const QString& path) {
    QUrl url = origin;
    // An origin written with a closing slash would otherwise give "//api"; "/base/" plus "/api"
    // becomes "/base/api".
    QString base = url.path();
    if (base.endsWith(u'/'))
        base.chop(1);
    // Tolerant: path segments arrive already percent-encoded (pathSegment) and stay as they are.
    url.setPath(base + path, QUrl::TolerantMode);
    return url;
}
} // namespace

QUrl Endpoints::apiBase() const {
    return withPath(apiOrigin, QStringLiteral("/api"));
}

QUrl Endpoints::hubUrl() const {
    return withPath(apiOrigin, QStringLiteral("/hubs/chat"));
}

QUrl Endpoints::api(const QString& path) const {
    // The query is split off because setPath would encode the "?" as part of the path.
    // "/servers?limit=5" yields the path "/api/servers" and the query "limit=5".
    const qsizetype queryAt = path.indexOf(u'?');
    QUrl url = withPath(apiOrigin, QStringLiteral("/api") + (queryAt < 0 ? path : path.left(queryAt)));
    if (queryAt >= 0)
        url.setQuery(path.mid(queryAt + 1));
    return url;
}

Endpoints Endpoints::fromBuild() {
    return Endpoints{QUrl(QStringLiteral(ZEPHRIN_API_ORIGIN)), QUrl(QStringLiteral(ZEPHRIN_WEB_ORIGIN))};
}

} // namespace zephrin
