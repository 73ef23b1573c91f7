#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

// Timestamps are stored as Unix milliseconds and leave the service as ISO 8601 UTC.
QString isoTimestamp(qint64 msSinceEpoch);

// A nullable SQL column as JSON: null stays null.
QJsonValue nullableTimestamp(const QVariant& msSinceEpoch);
QJsonValue nullableString(const QString& value);
