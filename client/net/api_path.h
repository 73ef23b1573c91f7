#pragma once

#include <QString>

namespace zephrin {

// An id from the wire as exactly one segment of a REST path: every character that could end
// the segment or start a query or fragment ("/", "?", "#", "%", ...) is percent-encoded, and
// "." and ".." become ids that match nothing instead of steps up the path.
QString pathSegment(const QString& id);

} // namespace zephrin
