#pragma once

#include <QString>

namespace zephrin {

// Whether `text` may stand as a Content-Type header value: type "/" subtype, each an HTTP token,
// then any "; name=value" parameters with a token or quoted-string value. Nothing else, so a
// value can never smuggle a line break or a second header into a request.
bool isValidMediaType(const QString& text);

} // namespace zephrin
