/*
 * Creates random tokens and digests them; the digest is unsalted, so equal tokens give equal text
 * and a row can be found by it.
 */
#include "auth/opaque_tokens.h"

#include <QCryptographicHash>
#include <sodium.h>

QString newOpaqueToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenDigest(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}
