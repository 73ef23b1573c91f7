#pragma once

#include <QByteArray>
#include <QString>

// The HS256 key for access tokens. It is generated at first start into DIR/jwt-secret
// (owner-only permissions) and reused, so tokens survive a restart on the same data folder.
constexpr int kSigningSecretBytes = 32;

bool loadOrCreateSigningSecret(const QString& dataDir, QByteArray* secret, QString* error);
