#pragma once

#include <QByteArray>
#include <QString>

// `attachment; filename="<ASCII fallback>"; filename*=UTF-8''<percent-encoded>` (RFC 6266 with
// RFC 5987 for the exact name). The fallback keeps printable ASCII, with "_" for everything
// else, for the quote and backslash that would end or escape the quoted string, and for "/".
QByteArray attachmentDisposition(const QString& fileName);
