#pragma once

#include "core/outcome.h"
#include "http/http_types.h"
#include "messaging/message_repository.h"

#include <QJsonObject>

class ChannelEvents;
class Clock;
class NotificationSink;
class StorageLinks;
class UploadSessionRepository;
struct ChannelAccess;
struct ChannelRow;

namespace errors {
// A missing channel, one in someone else's server and one hidden from the caller all answer
// alike, so channel ids cannot be probed.
ApiError channelNotFound();
ApiError messageNotFound();
// `reason`: the permission that is missing, or "author" when only the author may do it.
ApiError messageOperationForbidden(const QString& reason);
ApiError messageRequestInvalid(const QString& message, const QString& field);
ApiError sendBlocked();
ApiError readStateUpdateFailed();
} // namespace errors

// A message endpoint's JSON body; anything else answers messages.request_invalid.
Outcome<QJsonObject> messageRequestBody(const HttpRequest& request);

// What may be done to channel messages once the caller's access is settled: checks the request
// body, stores the change and announces it. Access checks belong to the callers (the routes;
// the test controls skip them).
class MessageService {
public:
    static constexpr int kContentMaxLength = 4000;

    MessageService(MessageRepository& messages, const UploadSessionRepository& uploads, ChannelEvents& events,
                   NotificationSink& notifications, const StorageLinks& links, const Clock& clock);

    // A message of that channel that is still listed.
    Outcome<StoredMessage> listed(const QString& channelId, const QString& messageId) const;
    // A listed message of the caller's channel, when the caller may read the channel's history.
    Outcome<StoredMessage> readable(const ChannelAccess& access, const QString& messageId) const;

    // Body {content, replyToMessageId?, attachments?, linkPreview?, suppressLinkPreview?} checked
    // for this author in this channel: the message it would make, stored nowhere yet. Attachments
    // name files this author uploaded for this channel and that no message carries yet; with them
    // the content may be empty. A dismissed preview is not kept.
    Outcome<NewMessage> draft(const ChannelRow& channel, const QString& authorId,
                              const QJsonObject& body) const;
    // Stores the message, announces NewMessage and tells the notifications.
    Outcome<StoredMessage> publish(const ChannelRow& channel, const NewMessage& message);
    // draft, then publish.
    Outcome<StoredMessage> post(const ChannelRow& channel, const QString& authorId, const QJsonObject& body);
    // A message of plain text, such as a bot's answer.
    Outcome<StoredMessage> postText(const ChannelRow& channel, const QString& authorId,
                                    const QString& content);
    // Body {content, suppressLinkPreview?}; keeps the replaced content as a revision and announces
    // MessageUpdated, unless nothing changes. A message with files may lose all its text.
    Outcome<StoredMessage> edit(const ChannelRow& channel, const StoredMessage& message,
                                const QJsonObject& body);
    // Announces MessageDeleted, then MessageUpdated for every reply, which now quotes a deleted
    // message.
    std::optional<ApiError> remove(const ChannelRow& channel, const StoredMessage& message);
    // Body {unicodeEmoji} (or {emoji}); adds or takes away the user's reaction and announces
    // MessageReactionUpdated when that changed something (and the notifications, for a new one).
    // Answers the message's reactions.
    Outcome<QList<ReactionGroup>> setReaction(const ChannelRow& channel, const StoredMessage& message,
                                              const QString& userId, const QJsonObject& body, bool present);

private:
    void announce(const QString& event, const ChannelRow& channel, const QString& messageId);
    std::optional<ApiError> checkAttachable(const QList<AttachmentReference>& attachments,
                                            const ChannelRow& channel, const QString& authorId) const;

    MessageRepository& m_messages;
    const UploadSessionRepository& m_uploads;
    ChannelEvents& m_events;
    NotificationSink& m_notifications;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
