#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace zephrin {

// The error of a command whose argument is missing or of the wrong type.
inline QString invalidArgumentError(const QString& key) {
    return QStringLiteral("Geçersiz komut argümanı: %1").arg(key);
}

// The argument when it is a string.
inline std::optional<QString> stringArgument(const QJsonObject& arguments, const QString& key) {
    const QJsonValue value = arguments.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace zephrin
