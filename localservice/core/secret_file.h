#pragma once

#include <QByteArray>
#include <QString>

// A random key kept in one owner-only file of the data folder: generated on first start and
// reused, so whatever it signed survives a restart on the same folder. Its bytes are never logged.
// A file of the wrong size is refused rather than replaced, since replacing it would silently
// invalidate everything signed with it.
bool loadOrCreateSecretFile(const QString& path, int size, QByteArray* secret, QString* error);
