/*
 * Chooses the text for a failed API call, going from the most specific to the most general. A
 * service code with a dictionary entry wins and is filled from the error's metadata; otherwise a
 * network failure has its own text, and the rest use the caller's fallback key and parameters.
 */
#include "net/api_error.h"

#include "i18n/i18n.h"

namespace zephrin {

namespace {
QVariantMap placeholderValues(const QJsonObject& metadata)
{
    QVariantMap values;
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        // Numbers stay numeric, while booleans and null become words: {"max": 5, "on": true} gives
        // 5.0 and "true".
        if (it->isDouble())
            values.insert(it.key(), it->toDouble());
        else if (it->isString())
            values.insert(it.key(), it->toString());
        else if (it->isBool())
            values.insert(it.key(), it->toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (it->isNull())
            values.insert(it.key(), QStringLiteral("null"));
        else
            values.insert(it.key(), it->toVariant().toString());
    }
    return values;
}
} // namespace

QString describeApiError(const ApiError& error, const I18n& i18n, const QString& fallbackKey,
                         const QVariantMap& params)
{
    // An ended session gives an empty string, so callers have nothing to show.
    if (error.isSessionEnded())
        return {};
    const QString code = error.code();
    if (!code.isEmpty()) {
        const QString key = QStringLiteral("errors.api.") + code;
        if (i18n.hasKey(key))
            return i18n.translate(key, placeholderValues(error.metadata()));
    }
    if (error.kind == ApiError::Kind::Network)
        return i18n.translate(QStringLiteral("errors.common.network"));
    return i18n.translate(fallbackKey, params);
}

} // namespace zephrin
