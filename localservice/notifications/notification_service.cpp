/*
 * Turns posted messages and added reactions into stored notifications and live events. For a
 * message, recipientsOf gathers every reason per person, kindFor reduces them to one kind or none,
 * and deliver stores and announces the result. A reaction can only concern the message's author,
 * so it goes straight to kindFor and deliver. The events are built from what the repository
 * returns, so storing has to come before announcing.
 */
#include "notifications/notification_service.h"

#include "community/server_access.h"
#include "core/clock.h"
#include "core/logging.h"
#include "events/announcer.h"
#include "messaging/message_repository.h"
#include "notifications/notification_repository.h"
#include "notifications/notification_settings_repository.h"

using notificationRules::Kind;

QString messagePreview(const CommunityRepository& community, const QString& serverId,
                       const QString& content) {
    return notificationRules::readablePreview(
        content, [&](const QString& userId) { return community.memberName(serverId, userId); },
        [&](const QString& roleId) {
            // A role is looked up by id alone, so its server is compared here. A role of another
            // server yields an empty label, and the preview then shows "@role" instead of that
            // role's name.
            const std::optional<RoleRow> role = community.role(roleId);
            return role && role->serverId == serverId ? role->name : QString();
        },
        NotificationService::kBodyMaxLength);
}

QString reactionBody(const QString& emoji, const QString& preview) {
    return preview.isEmpty() ? emoji : emoji + u' ' + preview;
}

NotificationService::NotificationService(NotificationRepository& notifications,
                                         const NotificationSettingsRepository& settings,
                                         const CommunityRepository& community, Announcer& announcer,
                                         const Clock& clock)
    : m_notifications(notifications)
    , m_settings(settings)
    , m_community(community)
    , m_announcer(announcer)
    , m_clock(clock) {}

QList<NotificationService::Recipient> NotificationService::recipientsOf(const ChannelRow& channel,
                                                                        const StoredMessage& message) const {
    QList<Recipient> recipients;
    // Merges by user id: someone named directly and through a role becomes one Recipient with two
    // kinds. messagePosted relies on this, as it delivers once per Recipient.
    const auto add = [&](const QString& userId, Kind kind) {
        for (Recipient& recipient : recipients) {
            if (recipient.userId == userId) {
                recipient.kinds.append(kind);
                return;
            }
        }
        recipients.append({userId, {kind}});
    };

    // Ids come straight from the message text and are not checked here; kindFor later drops anyone
    // without access to the server. The order in which reasons are added does not affect the
    // result, because chooseKind compares enum values.
    const notificationRules::Mentions mentions = notificationRules::mentionsIn(message.content);
    for (const QString& userId : mentions.userIds)
        add(userId, Kind::UserTagged);
    // A role of another server, one nobody may mention, and the default role (that is
    // @everyone, which tells nobody here) name no one.
    for (const QString& roleId : mentions.roleIds) {
        const std::optional<RoleRow> role = m_community.role(roleId);
        if (!role || role->serverId != channel.serverId || !role->mentionable || role->isDefault)
            continue;
        for (const QString& userId : m_community.roleMemberIds(roleId))
            add(userId, Kind::RoleTagged);
    }
    // People replying to themselves are added as well; messagePosted leaves the author out.
    if (message.replyTo)
        add(message.replyTo->authorId, Kind::ReplyReceived);
    return recipients;
}

std::optional<Kind> NotificationService::kindFor(const ChannelRow& channel, const QString& userId,
                                                 const QList<Kind>& candidates) const {
    // Access is checked at the time of sending and before any settings are read, so a mention of
    // someone who cannot view the channel does not reveal its content to them.
    const Outcome<ServerAccess> access = serverAccess(m_community, channel.serverId, userId);
    if (!access || !access->mayView(m_community, channel))
        return std::nullopt;
    const ChannelNotificationSettings settings = m_settings.forChannel(userId, channel.id);
    // The mute is compared with the current clock, not with the message's creation time.
    return notificationRules::chooseKind(
        candidates,
        {settings.level, settings.mutedUntilMs, m_community.mentionsEnabled(channel.serverId, userId)},
        m_clock.nowMs());
}

void NotificationService::messagePosted(const ChannelRow& channel, const StoredMessage& message) {
    const QList<Recipient> recipients = recipientsOf(channel, message);
    if (recipients.isEmpty())
        return;
    // The preview does not depend on the recipient, so it is built once, and only when there is
    // someone to consider.
    const QString body = messagePreview(m_community, channel.serverId, message.content);
    for (const Recipient& recipient : recipients) {
        if (recipient.userId == message.authorId)
            continue;
        const std::optional<Kind> kind = kindFor(channel, recipient.userId, recipient.kinds);
        if (!kind)
            continue;
        // The values are positional and must follow the field order of NewNotification. The time
        // is the message's own, whereas a reaction takes the clock's.
        deliver({NotificationRepository::newId(),
                 recipient.userId,
                 notificationRules::typeName(*kind),
                 message.authorId,
                 channel.serverId,
                 channel.id,
                 message.id,
                 {},
                 {},
                 body,
                 message.createdAtMs,
                 std::nullopt});
    }
}

void NotificationService::reactionAdded(const ChannelRow& channel, const StoredMessage& message,
                                        const QString& userId, const QString& emoji) {
    // With a single candidate kindFor serves as a yes or no: the author must be able to view the
    // channel and must not have muted it or set it to Nothing. The mentions switch has no effect,
    // since MessageReacted is not a mention.
    if (message.authorId == userId || !kindFor(channel, message.authorId, {Kind::MessageReacted}))
        return;
    deliver({NotificationRepository::newId(),
             message.authorId,
             notificationRules::typeName(Kind::MessageReacted),
             userId,
             channel.serverId,
             channel.id,
             message.id,
             {},
             {},
             reactionBody(emoji, messagePreview(m_community, channel.serverId, message.content)),
             m_clock.nowMs(),
             std::nullopt});
}

void NotificationService::deliver(const NewNotification& notification) {
    // Three outcomes: nullopt is a storage failure, false means the notification already existed,
    // true means it is new. Only the last leads to events. A failure is logged and goes no
    // further, so the remaining recipients of a message are still served.
    const std::optional<bool> stored = m_notifications.insert(notification);
    if (!stored) {
        qCWarning(lcNotifications).noquote()
            << "a" << notification.type << "notification could not be stored";
        return;
    }
    if (!*stored)
        return; // told before
    // Read back because notificationJson works on a StoredNotification. The HTTP listing uses the
    // same function, so event and listing show a notification in the same form.
    const std::optional<StoredNotification> created = m_notifications.find(notification.id);
    if (!created)
        return;
    m_announcer.announce("NotificationCreated", {hubGroups::user(notification.userId)},
                         notificationJson(*created));
    // Comes after the insert so that the counts are read with the new notification in place.
    announceCounts(notification.userId);
}

QJsonArray NotificationService::channelTagCountsJson(const QString& userId) const {
    QJsonArray tags;
    for (const ChannelTagCount& tag : m_notifications.channelTagCounts(userId))
        tags.append(QJsonObject{{"channelId", tag.channelId}, {"count", tag.count}});
    return tags;
}

QJsonObject NotificationService::counts(const QString& userId) const {
    return QJsonObject{{"unreadCount", m_notifications.unreadCount(userId)},
                       {"channelTagCounts", channelTagCountsJson(userId)}};
}

// Sends complete counts rather than a difference, so a client that missed one event is correct
// again after the next.
void NotificationService::announceCounts(const QString& userId) {
    m_announcer.announce("NotificationCountsUpdated", {hubGroups::user(userId)}, counts(userId));
}
