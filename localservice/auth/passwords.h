#pragma once

#include <QString>

// argon2id (libsodium crypto_pwhash_str) with the interactive limits. Hashing takes a noticeable
// fraction of a second by design; the seed therefore hashes its shared password only once.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& storedHash);
