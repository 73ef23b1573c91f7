/*
 * Validates message requests, stores the changes and tells clients and notifications about them;
 * the API errors and body parsing shared with the routes are here too. A send passes through
 * draft, which only checks and builds, and publish, which stores and announces. Mutations follow
 * one pattern: write to m_messages, read the message back where its new state is needed, then
 * announce, so a failed write is never announced. JSON that depends on the reader is built per
 * viewer in a callback. Callers must settle access first, except for readable, which checks the
 * history permission itself.
 */
#include "messaging/message_service.h"

#include "community/community_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "http/json_body.h"
#include "messaging/channel_access.h"
#include "messaging/channel_events.h"
#include "messaging/message_json.h"
#include "messaging/notification_sink.h"
#include "storage/upload_session_repository.h"

namespace errors {
ApiError channelNotFound() {
    return notFound("messages.channel_not_found", "The channel could not be found.");
}

// Also the answer for a deleted message or one in another channel, so a caller cannot tell these
// cases apart.
ApiError messageNotFound() {
    return notFound("messages.message_not_found", "Message not found.");
}

// The reason goes into the "permission" detail even when it is "author", so clients must not
// assume that the field holds a permission name.
ApiError messageOperationForbidden(const QString& reason) {
    return ApiError{403, "messages.operation_forbidden", "You do not have permission for this action.",
                    QJsonObject{{"permission", reason}}};
}

ApiError messageRequestInvalid(const QString& message, const QString& field) {
    return ApiError{400, "messages.request_invalid", message, QJsonObject{{"field", field}}};
}

ApiError sendBlocked() {
    return ApiError{403, "messages.send_blocked", "Your ability to send messages is restricted.", {}};
}

ApiError readStateUpdateFailed() {
    return ApiError{500, "messages.read_state_update_failed", "The read state could not be updated.", {}};
}
} // namespace errors

// Keeps the parser's explanation but replaces the rest of its error, so clients see one code for a
// bad body on message endpoints.
Outcome<QJsonObject> messageRequestBody(const HttpRequest& request) {
    Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return errors::messageRequestInvalid(body.error().message, "body");
    return body;
}

namespace {
// Counted in UTF-16 units, not visible symbols: a family emoji of four people joined by three
// zero-width joiners takes 4 * 2 + 3 = 11.
constexpr int kEmojiMaxLength = 64;

// `required`: false when files carry the message, which may then have no text.
Outcome<QString> contentOf(const QJsonObject& body, bool required) {
    const auto invalid = [](const QString& message) {
        return ApiError{
            400, "messages.content_invalid", message, {{"maxLength", MessageService::kContentMaxLength}}};
    };
    const QJsonValue value = body.value("content");
    // An absent or null content passes and becomes an empty string below; whether that is
    // acceptable depends on required.
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        return invalid(QStringLiteral("The content must be a string."));
    const QString content = value.toString();
    // Trimming serves this test only: text of nothing but spaces is refused without files, while
    // accepted content keeps its outer whitespace.
    if (required && content.trimmed().isEmpty())
        return ApiError{
            400, "messages.content_required", "A message needs content or at least one attachment.", {}};
    // The size is in UTF-16 units. Exactly 4000 passes, but 2001 emojis of two units each make
    // 4002 and are refused.
    if (content.size() > MessageService::kContentMaxLength)
        return invalid(QStringLiteral("The message is too long."));
    return content;
}

Outcome<bool> suppressLinkPreviewOf(const QJsonObject& body) {
    const auto suppress = optionalBool(body, "suppressLinkPreview");
    if (!suppress)
        return errors::messageRequestInvalid("suppressLinkPreview must be true or false.",
                                             "suppressLinkPreview");
    // Absent means false, so leaving the field out is never an error.
    return suppress.value().value_or(false);
}

// Custom emojis have no store here yet, so only Unicode reactions are taken.
Outcome<QString> emojiOf(const QJsonObject& body) {
    if (body.contains("customEmojiId") && !body.value("customEmojiId").isNull())
        return errors::messageRequestInvalid("Custom emoji reactions are not supported.", "customEmojiId");
    // The presence of the key decides, not its value: with unicodeEmoji set to null and a valid
    // emoji field, the null is taken and refused.
    const QJsonValue value = body.contains("unicodeEmoji") ? body.value("unicodeEmoji") : body.value("emoji");
    const QString emoji = value.toString();
    // The string test is needed because toString turns other JSON types into an empty string.
    // Comparing with the trimmed text refuses outer whitespace, and the last test refuses spaces
    // inside.
    if (!value.isString() || emoji.isEmpty() || emoji.size() > kEmojiMaxLength || emoji.trimmed() != emoji ||
        emoji.contains(QLatin1Char(' ')))
        return errors::messageRequestInvalid("unicodeEmoji must be one emoji.", "unicodeEmoji");
    return emoji;
}
} // namespace

MessageService::MessageService(MessageRepository& messages, const UploadSessionRepository& uploads,
                               ChannelEvents& events, NotificationSink& notifications,
                               const StorageLinks& links, const Clock& clock)
    : m_messages(messages)
    , m_uploads(uploads)
    , m_events(events)
    , m_notifications(notifications)
    , m_links(links)
    , m_clock(clock) {}

Outcome<StoredMessage> MessageService::listed(const QString& channelId, const QString& messageId) const {
    std::optional<StoredMessage> message = m_messages.find(messageId);
    // The channel comparison matters because find searches by message id alone; without it, access
    // to one channel would reach messages of another.
    if (!message || message->channelId != channelId || message->isDeleted)
        return errors::messageNotFound();
    // The explicit move spares a copy, since the value inside a local optional is not moved on
    // return by itself.
    return std::move(*message);
}

// The permission is checked before the lookup, so a caller without it gets the same answer whether
// or not the message exists.
Outcome<StoredMessage> MessageService::readable(const ChannelAccess& access, const QString& messageId) const {
    if (!access.has("ReadMessageHistory"))
        return errors::messageOperationForbidden("ReadMessageHistory");
    return listed(access.channel.id, messageId);
}

// Reads the message afresh, so viewers get its present state. If it is gone by then, the event is
// silently dropped.
void MessageService::announce(const QString& event, const ChannelRow& channel, const QString& messageId) {
    const std::optional<StoredMessage> message = m_messages.find(messageId);
    if (!message)
        return;
    // The callback is given a viewer id because the JSON differs by reader. It holds the local
    // message by reference, so it must not be kept beyond this call.
    m_events.announce(event, channel,
                      [&](const QString& viewerId) { return messageJson(*message, viewerId, m_links); });
}

// Someone else's upload, another channel's, one that never arrived or one already sent all
// answer alike: the key cannot be used here.
std::optional<ApiError> MessageService::checkAttachable(const QList<AttachmentReference>& attachments,
                                                        const ChannelRow& channel,
                                                        const QString& authorId) const {
    for (const AttachmentReference& attachment : attachments) {
        const std::optional<UploadSession> upload = m_uploads.find(attachment.objectKey);
        // The null test must come first, as the later tests read the upload. One unusable file
        // refuses the whole message; an empty list passes.
        if (!upload || !upload->uploaded() || upload->uploaderId != authorId ||
            upload->channelId != channel.id || m_messages.isAttached(attachment.objectKey))
            return errors::attachmentUploadInvalid(
                QStringLiteral("The attachment upload session is invalid: %1.").arg(attachment.objectKey));
    }
    return std::nullopt;
}

// Has no effect on stored data, so a caller can still drop the result, as the posting route does
// when pacing refuses it.
Outcome<NewMessage> MessageService::draft(const ChannelRow& channel, const QString& authorId,
                                          const QJsonObject& body) const {
    const Outcome<QList<AttachmentReference>> attachments = attachmentReferences(body);
    if (!attachments)
        return attachments.error();
    if (const std::optional<ApiError> unusable = checkAttachable(attachments.value(), channel, authorId))
        return *unusable;
    // Attachments are parsed first because their number decides whether text is required.
    const Outcome<QString> content = contentOf(body, attachments->isEmpty());
    if (!content)
        return content.error();
    const Outcome<std::optional<LinkPreview>> preview = linkPreviewOf(body);
    if (!preview)
        return preview.error();
    const Outcome<bool> suppressPreview = suppressLinkPreviewOf(body);
    if (!suppressPreview)
        return suppressPreview.error();
    const auto replyTo = optionalString(body, "replyToMessageId");
    if (!replyTo)
        return errors::messageRequestInvalid("replyToMessageId must be a message id.", "replyToMessageId");
    // An empty id counts as no reply, just like an absent one.
    const QString replyToId = replyTo.value().value_or(QString());
    // Looking the target up through listed keeps replies within the channel and away from deleted
    // messages. The answer is a 400 with its own code, since the fault lies in the body and not in
    // the addressed resource.
    if (!replyToId.isEmpty() && !listed(channel.id, replyToId))
        return ApiError{400,
                        "messages.reply_target_not_found",
                        "The message you are replying to could not be found.",
                        {}};

    // The values are matched by position, so their order must follow the fields of NewMessage. The
    // id is made before storing, which lets publish find the row again.
    NewMessage message{
        MessageRepository::newId(), channel.id, authorId, content.value(), m_clock.nowMs(), replyToId,
        attachments.value()};
    message.suppressLinkPreview = suppressPreview.value();
    // A supplied preview is validated above even when it is suppressed and left out here.
    if (!message.suppressLinkPreview)
        message.linkPreview = preview.value();
    return message;
}

Outcome<StoredMessage> MessageService::publish(const ChannelRow& channel, const NewMessage& message) {
    if (!m_messages.insert(message))
        return errors::internal();
    // Read back because the repository's StoredMessage, not the draft, is what the JSON, the
    // notifications and the caller need.
    std::optional<StoredMessage> stored = m_messages.find(message.id);
    if (!stored)
        return errors::internal();
    m_events.announce("NewMessage", channel,
                      [&](const QString& viewerId) { return messageJson(*stored, viewerId, m_links); });
    // Runs after the insert and the event, so a notification cannot refer to a message that was
    // not stored.
    m_notifications.messagePosted(channel, *stored);
    return std::move(*stored);
}

// Goes straight from draft to publish, with no pacing between them; callers that need pacing must
// call the two steps themselves.
Outcome<StoredMessage> MessageService::post(const ChannelRow& channel, const QString& authorId,
                                            const QJsonObject& body) {
    const Outcome<NewMessage> message = draft(channel, authorId, body);
    if (!message)
        return message.error();
    return publish(channel, message.value());
}

// Bypasses draft, so neither the length limit nor the content requirement is applied; the caller
// must pass suitable text.
Outcome<StoredMessage> MessageService::postText(const ChannelRow& channel, const QString& authorId,
                                                const QString& content) {
    return publish(
        channel,
        NewMessage{MessageRepository::newId(), channel.id, authorId, content, m_clock.nowMs(), {}, {}});
}

Outcome<StoredMessage> MessageService::edit(const ChannelRow& channel, const StoredMessage& message,
                                            const QJsonObject& body) {
    // The stored attachments decide, since an edit cannot change them. For a message with files, a
    // body without content therefore clears its text.
    const Outcome<QString> content = contentOf(body, message.attachments.isEmpty());
    if (!content)
        return content.error();
    const Outcome<bool> suppressPreview = suppressLinkPreviewOf(body);
    if (!suppressPreview)
        return suppressPreview.error();
    // Suppressing counts as a change only if there is a preview to drop. Same text with
    // suppression but no preview does nothing; same text with a preview goes on to be stored.
    const bool dropsPreview = suppressPreview.value() && message.linkPreview.has_value();
    // Returns the message as it was, without a write, a revision or an event.
    if (content.value() == message.content && !dropsPreview)
        return message;
    if (!m_messages.edit({message.id, content.value(), m_clock.nowMs(), suppressPreview.value()}))
        return errors::internal();
    // The passed message still holds the old content, so the event and the answer need a fresh
    // read.
    std::optional<StoredMessage> edited = m_messages.find(message.id);
    if (!edited)
        return errors::internal();
    m_events.announce("MessageUpdated", channel,
                      [&](const QString& viewerId) { return messageJson(*edited, viewerId, m_links); });
    return std::move(*edited);
}

std::optional<ApiError> MessageService::remove(const ChannelRow& channel, const StoredMessage& message) {
    // Gathered before the message is marked deleted and used only after that succeeded, so a
    // failed deletion sends no events.
    const QStringList replies = m_messages.replyIds(message.id);
    if (!m_messages.markDeleted(message.id))
        return errors::internal();
    const QJsonObject deleted{{"messageId", message.id}, {"channelId", channel.id}};
    // This payload is the same for all viewers, hence the unused viewer id.
    m_events.announce("MessageDeleted", channel, [&](const QString&) { return deleted; });
    // Clients keep a reply's quote until the service sends the reply again.
    for (const QString& replyId : replies)
        announce("MessageUpdated", channel, replyId);
    return std::nullopt;
}

Outcome<QList<ReactionGroup>> MessageService::setReaction(const ChannelRow& channel,
                                                          const StoredMessage& message, const QString& userId,
                                                          const QJsonObject& body, bool present) {
    const Outcome<QString> emoji = emojiOf(body);
    if (!emoji)
        return emoji.error();
    // Three results are possible: empty for a failed write, false when the reaction was already as
    // asked, true when it changed.
    const std::optional<bool> changed =
        present ? m_messages.addReaction(message.id, userId, emoji.value(), m_clock.nowMs())
                : m_messages.removeReaction(message.id, userId, emoji.value());
    // Tests for the empty optional, not for false; an unchanged reaction is a success.
    if (!changed)
        return errors::internal();
    // The message passed in predates the write, so its reaction list cannot be used for the event
    // or the answer.
    const std::optional<StoredMessage> current = m_messages.find(message.id);
    if (!current)
        return errors::internal();
    // Repeating a request thus answers the same list but causes no second event or notification.
    if (*changed) {
        m_events.announce("MessageReactionUpdated", channel, [&](const QString& viewerId) {
            return QJsonObject{{"channelId", channel.id},
                               {"messageId", message.id},
                               {"reactions", reactionsJson(current->reactions, viewerId)}};
        });
        // Taking a reaction away updates viewers but notifies nobody.
        if (present)
            m_notifications.reactionAdded(channel, *current, userId, emoji.value());
    }
    return current->reactions;
}
