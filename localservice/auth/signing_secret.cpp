#include "auth/signing_secret.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <sodium.h>

namespace {
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kGroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
} // namespace

bool loadOrCreateSigningSecret(const QString& dataDir, QByteArray* secret, QString* error) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("jwt-secret"));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        const QByteArray bytes = file.readAll();
        if (bytes.size() != kSigningSecretBytes) {
            *error = QStringLiteral("%1 is not a %2-byte secret; delete it to generate a new one")
                         .arg(path)
                         .arg(kSigningSecretBytes);
            return false;
        }
        if (file.permissions() & kGroupOrOther) {
            qCWarning(lcAuth).noquote() << "tightening the permissions of" << path;
            file.setPermissions(kOwnerOnly);
        }
        *secret = bytes;
        return true;
    }

    // Created with owner-only permissions from the start, so the key is never readable by others.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes(kSigningSecretBytes, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.remove();
        return false;
    }
    qCInfo(lcAuth).noquote() << "generated a new token signing secret in" << path;
    *secret = bytes;
    return true;
}
