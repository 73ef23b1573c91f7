/*
 * Converts an upload policy to base64 JSON and back. Encoding writes the expiry, two equality
 * conditions and a length range; decoding accepts these in whatever order the conditions come and
 * gives up at the first part it does not know. Decoding judges form alone: the signature, and
 * whether the expiry has passed, are left to the caller.
 */
#include "storage/upload_policy.h"

#include "core/timestamps.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kKey = QStringLiteral("key");
const QString kContentType = QStringLiteral("Content-Type");
const QString kLengthRange = QStringLiteral("content-length-range");

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, so a fraction shows up as a changed value after the round
    // trip: 5.5 becomes 5 and is refused, 5.0 passes as 5.
    if (number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}
} // namespace

QByteArray UploadPolicy::encode() const {
    const QJsonObject policy{
        {"expiration", isoTimestamp(expiresAtMs)},
        {"conditions", QJsonArray{QJsonObject{{kKey, key}}, QJsonObject{{kContentType, contentType}},
                                  QJsonArray{kLengthRange, minBytes, maxBytes}}}};
    return QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
}

std::optional<UploadPolicy> UploadPolicy::decode(QByteArrayView encoded) {
    // Without the abort option Qt skips characters outside the base64 alphabet, and a damaged text
    // could still decode to something.
    const auto json =
        QByteArray::fromBase64Encoding(encoded.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QDateTime expiration =
        QDateTime::fromString(object.value("expiration").toString(), Qt::ISODateWithMs);
    // A missing or non-text expiration parses as an invalid date and stops here. With two members
    // allowed, a misnamed "conditions" reads as an empty array and fails the flag check at the
    // end.
    if (!expiration.isValid() || object.size() != 2)
        return std::nullopt;

    UploadPolicy policy;
    policy.expiresAtMs = expiration.toMSecsSinceEpoch();
    bool hasKey = false, hasType = false, hasRange = false;
    for (const QJsonValue& condition : object.value("conditions").toArray()) {
        if (condition.isObject() && condition.toObject().size() == 1) {
            const QJsonObject equality = condition.toObject();
            const QString field = equality.begin().key();
            const QJsonValue value = equality.begin().value();
            if (!value.isString() || (field != kKey && field != kContentType))
                return std::nullopt;
            (field == kKey ? policy.key : policy.contentType) = value.toString();
            (field == kKey ? hasKey : hasType) = true;
        } else if (condition.isArray() && condition.toArray().size() == 3 &&
                   condition.toArray().at(0).toString() == kLengthRange) {
            const std::optional<qint64> low = wholeNumber(condition.toArray().at(1));
            const std::optional<qint64> high = wholeNumber(condition.toArray().at(2));
            if (!low || !high || *low > *high)
                return std::nullopt;
            policy.minBytes = *low;
            policy.maxBytes = *high;
            hasRange = true;
        } else {
            return std::nullopt;
        }
    }
    // Flags are needed because the fields' values cannot show absence: an empty key is still a
    // string that was given, and minBytes has a default of 1.
    if (!hasKey || !hasType || !hasRange)
        return std::nullopt;
    return policy;
}
