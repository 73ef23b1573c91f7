/*
 * Formats stored values for JSON; both timestamp functions share one format, so 0 becomes
 * 1970-01-01T00:00:00.000Z.
 */
#include "core/timestamps.h"

#include <QDateTime>

QString isoTimestamp(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonValue nullableTimestamp(const QVariant& msSinceEpoch) {
    if (msSinceEpoch.isNull())
        return QJsonValue::Null;
    return isoTimestamp(msSinceEpoch.toLongLong());
}

QJsonValue nullableString(const QString& value) {
    // An empty but non-null string stays a string.
    if (value.isNull())
        return QJsonValue::Null;
    return value;
}
