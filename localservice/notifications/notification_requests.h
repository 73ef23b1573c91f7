#pragma once

#include "core/outcome.h"
#include "notifications/notification_rules.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

// Which of the caller's notifications a read request marks.
struct ReadSelection {
    enum class Scope { Notifications, Channel, Conversation, All };
    Scope scope = Scope::All;
    QStringList notificationIds; // Scope::Notifications
    QString id;                  // the channel or conversation
};

// Request bodies of the notification endpoints. Anything else answers common.invalid_request
// naming the field at fault.
namespace notificationRequests {

inline constexpr int kMaxNotificationIds = 500;

// Exactly one of {notificationIds: non-empty list of ids}, {channelId}, {conversationId},
// {markAll: true}; other fields are ignored.
Outcome<ReadSelection> readSelection(const QJsonObject& body);
// {level}: one of the four level names.
Outcome<notificationRules::Level> level(const QJsonObject& body);
// {mutedUntil}: an ISO 8601 timestamp (UTC unless it names an offset), or null to unmute.
Outcome<std::optional<qint64>> mutedUntil(const QJsonObject& body);
// {mentionsEnabled: true or false}.
Outcome<bool> mentionsEnabled(const QJsonObject& body);

} // namespace notificationRequests
