#include "net/api_path.h"

#include <QUrl>

namespace zephrin {

QString pathSegment(const QString& id) {
    // URLs treat an encoded dot as a dot, so "." and ".." would still climb the path; encoded
    // twice they reach the service as a literal id that matches nothing (no real id is a dot).
    if (id == u"." || id == u"..")
        return QString(id).replace(u'.', QStringLiteral("%252E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace zephrin
