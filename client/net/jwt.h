#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zephrin {

// The `exp` claim of a JWT in seconds since the epoch, or nothing when the token is not a JWT,
// its payload does not decode, or `exp` is not a number.
std::optional<double> readTokenExpiry(const QString& token);

// True when the token expires no more than `seconds` after `now`. A token without a readable
// expiry never counts as expiring: the service's 401 decides for it.
bool isTokenExpiring(const QString& token, double seconds = 60,
                     const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace zephrin
