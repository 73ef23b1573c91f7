#pragma once

#include <QByteArray>
#include <QString>

// Opaque bearer secrets (refresh tokens, handoff codes): 32 random bytes, base64url.
QString newOpaqueToken();
// Only this digest is stored, so a copy of the database cannot be replayed as tokens.
QString tokenDigest(const QString& token);
