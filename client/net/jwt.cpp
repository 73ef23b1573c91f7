/*
 * Reads the expiry from a token's payload without verifying its signature, so the result only
 * helps to time a refresh and proves nothing about the token.
 */
#include "net/jwt.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin {

std::optional<double> readTokenExpiry(const QString& token)
{
    const auto segments = token.split(u'.');
    if (segments.size() < 2)
        return std::nullopt;
    QByteArray payload = segments.at(1).toLatin1();
    // JWTs use the URL alphabet without padding; the decoder expects the standard one. A payload
    // of 10 characters gets two "=" to reach 12.
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const auto exp = doc.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
    return exp.toDouble();
}

bool isTokenExpiring(const QString& token, double seconds, const QDateTime& now)
{
    const auto exp = readTokenExpiry(token);
    if (!exp)
        return false;
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    // The limit is inclusive: exp 1000 at time 940 leaves 60 seconds, which counts as expiring for
    // 60. An expired token gives a negative difference and counts too.
    return *exp - nowSeconds <= seconds;
}

} // namespace zephrin
