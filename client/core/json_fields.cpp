#include "core/json_fields.h"

#include <QJsonArray>

namespace zephrin::json {

using namespace Qt::StringLiterals;

QString string(const QJsonObject& json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : u""_s;
}

QString nullableString(const QJsonObject& json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : QString();
}

double number(const QJsonObject& json, QLatin1StringView key, double fallback) {
    const QJsonValue value = json.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

bool boolean(const QJsonObject& json, QLatin1StringView key, bool fallback) {
    const QJsonValue value = json.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QStringList strings(const QJsonObject& json, QLatin1StringView key) {
    QStringList list;
    for (const QJsonValue& item : json.value(key).toArray()) {
        if (item.isString())
            list.append(item.toString());
    }
    return list;
}

} // namespace zephrin::json
