/*
 * Signs messages with HMAC-SHA-256 as lowercase hex, and verifies by signing again and comparing.
 */
#include "storage/storage_signer.h"

#include <QMessageAuthenticationCode>
#include <sodium.h>

StorageSigner::StorageSigner(QByteArray secret)
    : m_secret(std::move(secret)) {}

QByteArray StorageSigner::sign(QByteArrayView message) const {
    return QMessageAuthenticationCode::hash(message.toByteArray(), m_secret, QCryptographicHash::Sha256)
        .toHex();
}

bool StorageSigner::verify(QByteArrayView message, QByteArrayView signature) const {
    const QByteArray expected = sign(message);
    // The length check comes first because sodium_memcmp reads the same count from both buffers;
    // its timing does not reveal where they differ.
    return signature.size() == expected.size() &&
           sodium_memcmp(expected.constData(), signature.data(), size_t(expected.size())) == 0;
}
