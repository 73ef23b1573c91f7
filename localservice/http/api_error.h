#pragma once

#include <QJsonObject>
#include <QString>

// The failure body every endpoint answers with: {"code", "message", "metadata"}.
struct ApiError {
    int status = 500;
    QString code;
    QString message;
    QJsonObject metadata;

    QJsonObject toJson() const;
};

namespace errors {

// The shape of a request is wrong: unparseable JSON, a field of the wrong type or out of range.
ApiError invalidRequest(const QString& message, const QString& field = {});
ApiError notFound(const QString& code, const QString& message);
ApiError routeNotFound();
ApiError methodNotAllowed();
ApiError internal();

ApiError authenticationRequired();
// Clients recognise a platform-wide ban by "platform genelinde" in the message, so it stays Turkish.
ApiError platformBanned();
ApiError invalidCredentials();
ApiError credentialRequired();
ApiError refreshTokenInvalid();
ApiError usernameInvalid();
ApiError usernameTaken();
ApiError emailInvalid();
ApiError emailTaken();
ApiError legalDocumentsRequired(const QStringList& missingSlugs);
ApiError handoffCodeRequired();
ApiError handoffCodeInvalid();

} // namespace errors
