/*
 * Stores a user's level and mute for a channel together in one row, keyed by user and channel.
 * Each setter inserts the row if it is absent and otherwise updates only its own column, so the
 * two settings can change in any order without overwriting each other. Reading fills whatever is
 * not set with defaults.
 */
#include "notifications/notification_settings_repository.h"

#include "db/database.h"

#include <QSqlQuery>

NotificationSettingsRepository::NotificationSettingsRepository(Database& database)
    : m_database(database) {}

ChannelNotificationSettings NotificationSettingsRepository::forChannel(const QString& userId,
                                                                       const QString& channelId) const {
    QSqlQuery q =
        m_database.exec(QStringLiteral("SELECT level, muted_until FROM channel_notification_settings "
                                       "WHERE user_id = ? AND channel_id = ?"),
                        {userId, channelId});
    ChannelNotificationSettings settings;
    // No row means the user never changed this channel: level Default and no mute.
    if (!q.next())
        return settings;
    // A name that levelFromName does not know falls back to Default instead of failing the read.
    settings.level = notificationRules::levelFromName(q.value(0).toString()).value_or(settings.level);
    if (!q.value(1).isNull())
        settings.mutedUntilMs = q.value(1).toLongLong();
    return settings;
}

bool NotificationSettingsRepository::setLevel(const QString& userId, const QString& channelId,
                                              notificationRules::Level level) {
    // `excluded` is the row the insert tried to add. muted_until is left out of the update, so an
    // existing mute survives.
    return m_database.run(
        QStringLiteral(
            "INSERT INTO channel_notification_settings (user_id, channel_id, level) VALUES (?, ?, ?) "
            "ON CONFLICT (user_id, channel_id) DO UPDATE SET level = excluded.level"),
        {userId, channelId, notificationRules::levelName(level)});
}

bool NotificationSettingsRepository::setMutedUntil(const QString& userId, const QString& channelId,
                                                   std::optional<qint64> mutedUntilMs) {
    // An empty optional is bound as a typed SQL NULL, which forChannel reads back as no mute. A
    // mute that has run out may stay stored, because chooseKind compares it with the current time.
    const QVariant until =
        mutedUntilMs ? QVariant(*mutedUntilMs) : QVariant(QMetaType::fromType<qlonglong>());
    return m_database.run(
        QStringLiteral("INSERT INTO channel_notification_settings (user_id, channel_id, muted_until) "
                       "VALUES (?, ?, ?) "
                       "ON CONFLICT (user_id, channel_id) DO UPDATE SET muted_until = excluded.muted_until"),
        {userId, channelId, until});
}
