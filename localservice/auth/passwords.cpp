/*
 * Hashes passwords into self-describing strings, with salt and limits inside, and checks passwords
 * against them.
 */
#include "auth/passwords.h"

#include "core/logging.h"

#include <sodium.h>

QString hashPassword(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        // The empty result signals failure; callers must test for it before storing it.
        qCCritical(lcAuth) << "password hashing ran out of memory";
        return {};
    }
    return QString::fromLatin1(hashed);
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    // An empty hash matches no password, which also covers a failed hashPassword result.
    if (storedHash.isEmpty())
        return false;
    const QByteArray utf8 = password.toUtf8();
    const QByteArray hash = storedHash.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}
