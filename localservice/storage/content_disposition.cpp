/*
 * Builds the download header with the file name in two forms: a plain ASCII one and an exact,
 * percent-encoded UTF-8 one.
 */
#include "storage/content_disposition.h"

namespace {
// RFC 5987 attr-char: what may stand unencoded in an extended parameter value.
bool isAttrChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$&+-.^_`|~").contains(c);
}
} // namespace

QByteArray attachmentDisposition(const QString& fileName) {
    const QString name = fileName.isEmpty() ? QStringLiteral("file") : fileName;
    QByteArray fallback;
    for (const QChar c : name) {
        const bool printableAscii =
            c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\' && c != u'/';
        fallback.append(printableAscii ? char(c.unicode()) : '_');
    }
    QByteArray encoded;
    // Works on UTF-8 bytes, while the fallback works on UTF-16 units: "é" gives %C3%A9 here and
    // one "_" there. The uchar cast keeps bytes above 0x7F from being printed as negative numbers.
    for (const char byte : name.toUtf8()) {
        if (isAttrChar(byte))
            encoded.append(byte);
        else
            encoded.append('%').append(QByteArray::number(uchar(byte), 16).rightJustified(2, '0').toUpper());
    }
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}
