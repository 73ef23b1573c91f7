/*
 * Reads a fixed-size key from its file, or makes one with libsodium when the file does not exist
 * yet. An existing file must have exactly the requested size, and group or other access is taken
 * away from it before use. On failure the function returns false with a message in error and
 * leaves secret as it was.
 */
#include "core/secret_file.h"

#include "core/logging.h"

#include <QFile>
#include <sodium.h>

namespace {
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kGroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
} // namespace

bool loadOrCreateSecretFile(const QString& path, int size, QByteArray* secret, QString* error) {
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        const QByteArray bytes = file.readAll();
        if (bytes.size() != size) {
            *error = QStringLiteral("%1 is not a %2-byte secret; delete it to generate a new one")
                         .arg(path)
                         .arg(size);
            return false;
        }
        if (file.permissions() & kGroupOrOther) {
            qCWarning(lcService).noquote() << "tightening the permissions of" << path;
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
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    // write() may only fill Qt's buffer, so flush() is what brings a full disk to light here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        // A partly written file would have the wrong size and be refused on the next start.
        file.remove();
        return false;
    }
    qCInfo(lcService).noquote() << "generated a new secret in" << path;
    *secret = bytes;
    return true;
}
