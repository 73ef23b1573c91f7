#pragma once

#include "messaging/notification_sink.h"
#include "notifications/notification.h"
#include "notifications/notification_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class Announcer;
class Clock;
class CommunityRepository;
class NotificationRepository;
class NotificationSettingsRepository;
struct ChannelRow;
struct StoredMessage;

// The body of a notification about a message: its text as members of that server read it, cut to
// NotificationService::kBodyMaxLength; null when it has no text. A reaction's body is the emoji
// before that.
QString messagePreview(const CommunityRepository& community, const QString& serverId, const QString& content);
QString reactionBody(const QString& emoji, const QString& preview);

// Decides who hears about a message or a reaction, stores their notifications and tells each of
// them on their own hub group: NotificationCreated with the notification, then
// NotificationCountsUpdated with {unreadCount, channelTagCounts}.
//
// Nobody hears about their own doing, nor about a channel they may not view, have muted or set
// to Nothing; mentions stay out of servers where the member turned them off. One notification
// per person and message, however many ways it names them.
class NotificationService final : public NotificationSink {
public:
    // Longest body, in characters; longer message texts are cut with "…".
    static constexpr int kBodyMaxLength = 300;

    NotificationService(NotificationRepository& notifications, const NotificationSettingsRepository& settings,
                        const CommunityRepository& community, Announcer& announcer, const Clock& clock);

    void messagePosted(const ChannelRow& channel, const StoredMessage& message) override;
    void reactionAdded(const ChannelRow& channel, const StoredMessage& message, const QString& userId,
                       const QString& emoji) override;

    // [{channelId, count}] of the channels with unread mentions.
    QJsonArray channelTagCountsJson(const QString& userId) const;
    // {unreadCount, channelTagCounts}
    QJsonObject counts(const QString& userId) const;
    // NotificationCountsUpdated with counts(userId), to that user.
    void announceCounts(const QString& userId);

private:
    // What one person could be told about a message, in the order the reasons were found.
    struct Recipient {
        QString userId;
        QList<notificationRules::Kind> kinds;
    };

    QList<Recipient> recipientsOf(const ChannelRow& channel, const StoredMessage& message) const;
    std::optional<notificationRules::Kind> kindFor(const ChannelRow& channel, const QString& userId,
                                                   const QList<notificationRules::Kind>& candidates) const;
    void deliver(const NewNotification& notification);

    NotificationRepository& m_notifications;
    const NotificationSettingsRepository& m_settings;
    const CommunityRepository& m_community;
    Announcer& m_announcer;
    const Clock& m_clock;
};
