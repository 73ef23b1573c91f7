#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace zephrin {

class I18n;

// Why an API call did not give a value.
struct ApiError {
    enum class Kind {
        Network,      // no response was received
        Http,         // a status outside 2xx, with its body
        SessionEnded, // the session could not be saved; the views are being reloaded
        Storage,      // the file storage would not take an upload; `message` says why
    };

    Kind kind = Kind::Network;
    int status = 0;
    QJsonObject body;

    QString code() const { return body.value(QStringLiteral("code")).toString(); }
    QString message() const { return body.value(QStringLiteral("message")).toString(); }
    QJsonObject metadata() const { return body.value(QStringLiteral("metadata")).toObject(); }

    // Callers drop a call that ended this way: nobody is left to show its answer to.
    bool isSessionEnded() const { return kind == Kind::SessionEnded; }
};

// The text to show for a failed call: the service's code when the dictionary knows it, the
// network text, or the caller's fallback key filled with `params`.
QString describeApiError(const ApiError& error, const I18n& i18n,
                         const QString& fallbackKey = QStringLiteral("errors.common.unexpected"),
                         const QVariantMap& params = {});

} // namespace zephrin
