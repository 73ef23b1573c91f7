#pragma once

#include "net/api_client.h"
#include "net/session_record.h"

#include <QJsonArray>
#include <optional>

namespace zephrin {

struct RegistrationRequest {
    QString username;
    QString displayName; // left out of the request when blank
    QString email;
    QString password;
    QList<QPair<QString, QString>> acceptedLegalDocuments; // slug, version
};

// The sign-in, registration, session-list and legal-catalogue endpoints.
class AuthApi {
public:
    explicit AuthApi(ApiClient& api)
        : m_api(api) {}

    QCoro::Task<ApiOutcome<SessionRecord>> login(QString identifier, QString password);
    QCoro::Task<ApiOutcome<SessionRecord>> registerAccount(RegistrationRequest request);
    QCoro::Task<ApiOutcome<SessionRecord>> exchangeHandoff(QString code);
    // The caller's refresh token, when there is one, tells the service which session is ours.
    QCoro::Task<ApiOutcome<QJsonArray>> sessions(std::optional<QString> refreshToken);
    QCoro::Task<ApiOutcome<bool>> revokeSession(QString sessionId);
    QCoro::Task<ApiOutcome<bool>> revokeOtherSessions(std::optional<QString> refreshToken);
    QCoro::Task<ApiOutcome<QJsonArray>> legalCatalog();

private:
    QCoro::Task<ApiOutcome<SessionRecord>> expectSession(QCoro::Task<ApiResult> call);

    ApiClient& m_api;
};

} // namespace zephrin
