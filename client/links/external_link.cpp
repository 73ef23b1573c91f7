/*
 * Turns an address into the link a confirmation can show, or into nothing unless it is an absolute
 * web URL with a host.
 */
#include "links/external_link.h"

#include <QUrl>

namespace zephrin {

std::optional<PendingLink> describeExternalLink(const QString& url, const QString& title) {
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.isRelative() || (scheme != u"http" && scheme != u"https") ||
        parsed.host().isEmpty())
        return std::nullopt;
    QString host = parsed.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    return PendingLink{title.trimmed(), url, host};
}

} // namespace zephrin
