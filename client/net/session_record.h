#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zephrin {

// The body the service answers on sign-in, registration, handoff and refresh.
struct SessionRecord {
    QString accessToken;
    QString refreshToken;
    QJsonObject user;

    // Nothing when either token is missing or blank: such an answer cannot carry a session.
    static std::optional<SessionRecord> fromJson(const QJsonObject& body);
};

} // namespace zephrin
