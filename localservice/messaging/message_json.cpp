/*
 * Builds the JSON records clients receive for messages, reactions and revisions. messagesJson
 * calls messageJson for each message, which in turn uses reactionsJson and attachmentsJson,
 * passing the viewer and the storage links down. Missing values are written as JSON null instead
 * of leaving their key out, so a message record has the same keys whatever its state.
 */
#include "messaging/message_json.h"

#include "core/timestamps.h"
#include "storage/storage_links.h"

namespace {
QJsonValue optionalTimestamp(const std::optional<qint64>& ms) {
    return ms ? QJsonValue(isoTimestamp(*ms)) : QJsonValue();
}

// Avatars are optional: an empty column is no avatar.
QJsonValue avatar(const QString& url) {
    return url.isEmpty() ? QJsonValue() : QJsonValue(url);
}
} // namespace

QJsonArray reactionsJson(const QList<ReactionGroup>& reactions, const QString& viewerId) {
    QJsonArray list;
    for (const ReactionGroup& reaction : reactions) {
        // A group nobody is left in is not shown, so `count` is at least 1.
        if (reaction.userIds.isEmpty())
            continue;
        // `key` and `unicodeEmoji` carry the same text. With users A, B and C in the group and B
        // viewing, count is 3 and reactedByCurrentUser is true; for D it is 3 and false.
        list.append(QJsonObject{{"key", reaction.emoji},
                                {"kind", "unicode"},
                                {"unicodeEmoji", reaction.emoji},
                                {"customEmoji", QJsonValue()},
                                {"count", int(reaction.userIds.size())},
                                {"reactedByCurrentUser", reaction.userIds.contains(viewerId)}});
    }
    return list;
}

namespace {
// A deleted message shows none of its files.
QJsonArray attachmentsJson(const StoredMessage& message, const StorageLinks& links) {
    QJsonArray list;
    // Deleting a message leaves its attachment rows in the database, so the list can still arrive
    // filled and has to be held back here.
    if (message.isDeleted)
        return list;
    // isImage depends on the type's prefix alone: "image/png" is an image, "application/pdf" is
    // not.
    for (const StoredAttachment& attachment : message.attachments)
        list.append(QJsonObject{{"id", attachment.id},
                                {"fileName", attachment.fileName},
                                {"sizeBytes", attachment.sizeBytes},
                                {"contentType", attachment.contentType},
                                {"isImage", attachment.contentType.startsWith(QLatin1String("image/"))},
                                {"url", links.objectUrl(attachment.objectKey)}});
    return list;
}
} // namespace

QJsonObject messageJson(const StoredMessage& message, const QString& viewerId, const StorageLinks& links) {
    // Stays JSON null unless the message quotes one that was found.
    QJsonValue replyTo;
    if (message.replyTo) {
        const QuotedMessage& quoted = *message.replyTo;
        // A deleted quote keeps its author but shows no text.
        replyTo = QJsonObject{{"authorId", quoted.authorId},
                              {"authorDisplayName", quoted.authorDisplayName},
                              {"authorAvatarUrl", avatar(quoted.authorAvatarUrl)},
                              {"content", quoted.isDeleted ? QString() : quoted.content},
                              {"isDeleted", quoted.isDeleted}};
    }
    QJsonValue forwardedFrom;
    // The channel name alone decides whether a message counts as forwarded; an author name without
    // it is not shown.
    if (!message.forwardedFromChannelName.isEmpty())
        forwardedFrom = QJsonObject{{"channelName", message.forwardedFromChannelName},
                                    {"authorDisplayName", message.forwardedFromAuthorName}};
    // For a deleted message the preview, attachments and reactions are withheld here, but
    // `content` passes through as stored. It is empty because markDeleted cleared the row, so the
    // two must stay in step.
    return QJsonObject{
        {"id", message.id},
        {"channelId", message.channelId},
        {"authorId", message.authorId},
        {"authorDisplayName", message.authorDisplayName},
        {"authorAvatarUrl", avatar(message.authorAvatarUrl)},
        {"authorUsername", message.authorUsername},
        {"content", message.content},
        {"createdAt", isoTimestamp(message.createdAtMs)},
        {"editedAt", optionalTimestamp(message.editedAtMs)},
        {"isDeleted", message.isDeleted},
        {"pinnedAt", optionalTimestamp(message.pinnedAtMs)},
        {"replyTo", replyTo},
        {"forwardedFrom", forwardedFrom},
        {"linkPreview", message.linkPreview && !message.isDeleted ? QJsonValue(message.linkPreview->toJson())
                                                                  : QJsonValue()},
        {"poll", QJsonValue()},
        {"attachments", attachmentsJson(message, links)},
        {"reactions", message.isDeleted ? QJsonArray() : reactionsJson(message.reactions, viewerId)}};
}

QJsonArray revisionsJson(const QList<MessageRevision>& revisions) {
    QJsonArray list;
    for (const MessageRevision& revision : revisions)
        list.append(QJsonObject{{"id", revision.id},
                                {"capturedAt", isoTimestamp(revision.editedAtMs)},
                                {"content", revision.content}});
    return list;
}

QJsonArray messagesJson(const QList<StoredMessage>& messages, const QString& viewerId,
                        const StorageLinks& links) {
    QJsonArray list;
    for (const StoredMessage& message : messages)
        list.append(messageJson(message, viewerId, links));
    return list;
}
