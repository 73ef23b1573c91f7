#pragma once

#include "notifications/notification_rules.h"

#include <QString>
#include <optional>

class Database;

// One user's choices for one channel.
struct ChannelNotificationSettings {
    notificationRules::Level level = notificationRules::Level::Default;
    std::optional<qint64> mutedUntilMs;
};

// Per-user, per-channel notification level and mute. A channel nobody changed has no row.
class NotificationSettingsRepository {
public:
    explicit NotificationSettingsRepository(Database& database);

    ChannelNotificationSettings forChannel(const QString& userId, const QString& channelId) const;
    // Each keeps the other setting as it is.
    bool setLevel(const QString& userId, const QString& channelId, notificationRules::Level level);
    bool setMutedUntil(const QString& userId, const QString& channelId, std::optional<qint64> mutedUntilMs);

private:
    Database& m_database;
};
