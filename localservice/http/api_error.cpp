/*
 * Builds the errors that handlers answer with and turns them into the JSON body a client receives.
 * The status is not part of that body: toJson leaves it out, and HttpResponse::error puts it on
 * the response instead. All factories but notFound go through make with a fixed status and code;
 * notFound takes its code from the caller, so each kind of missing thing can have its own.
 */
#include "http/api_error.h"

#include <QStringList>

QJsonObject ApiError::toJson() const {
    return {{"code", code}, {"message", message}, {"metadata", metadata}};
}

namespace errors {

namespace {
ApiError make(int status, const char* code, const QString& message, QJsonObject metadata = {}) {
    return ApiError{status, QString::fromLatin1(code), message, std::move(metadata)};
}
} // namespace

// metadata.field is set only when a field is named: wrongType in json_body.cpp passes one, while a
// body that fails to parse has no field to blame and gets empty metadata.
ApiError invalidRequest(const QString& message, const QString& field) {
    QJsonObject metadata;
    if (!field.isEmpty())
        metadata.insert("field", field);
    return make(400, "common.invalid_request", message, metadata);
}

ApiError notFound(const QString& code, const QString& message) {
    return ApiError{404, code, message, {}};
}

ApiError routeNotFound() {
    return make(404, "common.not_found", "No such endpoint.");
}

ApiError methodNotAllowed() {
    return make(405, "common.method_not_allowed", "This endpoint does not accept that method.");
}

ApiError internal() {
    return make(500, "common.internal_error", "An unexpected error occurred.");
}

ApiError authenticationRequired() {
    return make(401, "auth.authentication_required", "You need to sign in to continue.");
}

ApiError platformBanned() {
    return make(403, "auth.platform_banned", QStringLiteral("Hesabın platform genelinde kısıtlanmış."));
}

// 400 rather than 401: a 401 makes clients try a token refresh instead of showing the error.
ApiError invalidCredentials() {
    return make(400, "auth.invalid_credentials", "The username or password is incorrect.");
}

ApiError credentialRequired() {
    return make(400, "auth.credential_required", "Username or email is required.");
}

ApiError refreshTokenInvalid() {
    return make(401, "auth.refresh_token_invalid", "The refresh token is invalid.");
}

ApiError usernameInvalid() {
    return make(400, "auth.username_invalid", "The username does not meet the rules.");
}

ApiError usernameTaken() {
    return make(409, "auth.username_taken", "That username is already taken.");
}

ApiError emailInvalid() {
    return make(400, "auth.email_invalid", "Enter a valid email address.");
}

ApiError emailTaken() {
    return make(409, "auth.email_taken", "That email address is already in use.");
}

// The slugs travel as one string, not an array: missing "terms" and "privacy" arrive as
// metadata.documents = "terms, privacy".
ApiError legalDocumentsRequired(const QStringList& missingSlugs) {
    return make(400, "auth.legal_documents_required", "You must accept the required agreements to register.",
                {{"documents", missingSlugs.join(", ")}});
}

ApiError handoffCodeRequired() {
    return make(400, "auth.handoff_code_required", "A handoff code is required.");
}

ApiError handoffCodeInvalid() {
    return make(400, "auth.handoff_code_invalid", "The handoff link is invalid or has expired.");
}

} // namespace errors
