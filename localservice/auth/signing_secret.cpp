/*
 * Fixes the file name and key length for the signing secret and leaves reading or creating it to
 * loadOrCreateSecretFile.
 */
#include "auth/signing_secret.h"

#include "core/secret_file.h"

#include <QDir>

bool loadOrCreateSigningSecret(const QString& dataDir, QByteArray* secret, QString* error) {
    return loadOrCreateSecretFile(QDir(dataDir).filePath(QStringLiteral("jwt-secret")), kSigningSecretBytes,
                                  secret, error);
}
