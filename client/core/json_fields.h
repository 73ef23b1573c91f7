#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zephrin::json {

// Tolerant readers of record fields: a missing or wrong-typed field gives the fallback, so one
// odd field never loses a whole record.
QString string(const QJsonObject& json, QLatin1StringView key);
// Null when absent or not a string.
QString nullableString(const QJsonObject& json, QLatin1StringView key);
double number(const QJsonObject& json, QLatin1StringView key, double fallback = 0);
bool boolean(const QJsonObject& json, QLatin1StringView key, bool fallback = false);
QStringList strings(const QJsonObject& json, QLatin1StringView key);

} // namespace zephrin::json
