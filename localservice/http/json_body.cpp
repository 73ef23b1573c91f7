/*
 * Reads JSON request bodies and their fields, giving back either a value or a ready-made 400 error
 * that a handler can return as it is. parseJsonObject comes first, and the optional readers then
 * take single fields from its object.
 */
#include "http/json_body.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

Outcome<QJsonObject> parseJsonObject(const HttpRequest& request) {
    if (request.body.trimmed().isEmpty())
        return QJsonObject{};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return errors::invalidRequest(
            QStringLiteral("The request body is not valid JSON: %1.").arg(parseError.errorString()));
    if (!document.isObject())
        return errors::invalidRequest(QStringLiteral("The request body must be a JSON object."));
    return document.object();
}

namespace {
// The field name goes into the message for people and into metadata.field for clients.
ApiError wrongType(const QString& field, const char* expected) {
    return errors::invalidRequest(
        QStringLiteral("The field '%1' must be %2.").arg(field, QLatin1String(expected)), field);
}
} // namespace

Outcome<std::optional<QString>> optionalString(const QJsonObject& body, const QString& field) {
    const QJsonValue value = body.value(field);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>{};
    if (!value.isString())
        return wrongType(field, "a string");
    return std::optional<QString>{value.toString()};
}

Outcome<std::optional<bool>> optionalBool(const QJsonObject& body, const QString& field) {
    const QJsonValue value = body.value(field);
    if (value.isUndefined() || value.isNull())
        return std::optional<bool>{};
    if (!value.isBool())
        return wrongType(field, "true or false");
    return std::optional<bool>{value.toBool()};
}

Outcome<std::optional<int>> optionalInt(const QJsonObject& body, const QString& field) {
    const QJsonValue value = body.value(field);
    if (value.isUndefined() || value.isNull())
        return std::optional<int>{};
    // A non-number becomes NaN here and is refused by isDouble below. JSON has one number type, so
    // 3.0 passes as 3, while 3.5 fails because its truncated value is 3. The limit of 1e9 keeps
    // the cast inside the range of int, so 3000000000 is refused instead of overflowing.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 1e9)
        return wrongType(field, "a whole number");
    return std::optional<int>{static_cast<int>(number)};
}
