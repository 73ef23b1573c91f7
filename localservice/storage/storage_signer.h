#pragma once

#include <QByteArray>
#include <QByteArrayView>

// HMAC-SHA256 under the storage secret (DATA/storage-secret), for the upload forms and the
// object access links. Signatures travel as lower-case hex.
class StorageSigner {
public:
    static constexpr int kSecretBytes = 32;

    explicit StorageSigner(QByteArray secret);

    QByteArray sign(QByteArrayView message) const;
    // Compares in constant time, so a forger learns nothing from how long a refusal takes.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    QByteArray m_secret;
};
