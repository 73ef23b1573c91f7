#pragma once

#include "messaging/attachment_rules.h"
#include "messaging/link_preview.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// One emoji on a message and who reacted with it, oldest reaction first.
struct ReactionGroup {
    QString emoji;
    QStringList userIds;
};

// The message a reply quotes, as it is now.
struct QuotedMessage {
    QString authorId;
    QString authorDisplayName;
    QString authorAvatarUrl;
    QString content;
    bool isDeleted = false;
};

// A file of a message; type and size are those of the upload that stored it.
struct StoredAttachment {
    QString id;
    QString objectKey;
    QString fileName;
    QString contentType;
    qint64 sizeBytes = 0;
};

// A stored channel message with what is shown beside it: author, quoted message, reactions,
// attachments.
struct StoredMessage {
    qint64 seq = 0;
    QString id;
    QString channelId;
    QString authorId;
    QString authorDisplayName;
    QString authorAvatarUrl;
    QString authorUsername;
    QString content;
    qint64 createdAtMs = 0;
    std::optional<qint64> editedAtMs;
    std::optional<qint64> pinnedAtMs;
    bool isDeleted = false;
    QString replyToMessageId;
    std::optional<QuotedMessage> replyTo;
    QString forwardedFromChannelName;
    QString forwardedFromAuthorName;
    std::optional<LinkPreview> linkPreview;
    QList<ReactionGroup> reactions;
    QList<StoredAttachment> attachments; // in the order they were sent
};

// What a new message is made of.
struct NewMessage {
    QString id;
    QString channelId;
    QString authorId;
    QString content;
    qint64 createdAtMs = 0;
    QString replyToMessageId;
    QList<AttachmentReference> attachments;
    std::optional<LinkPreview> linkPreview;
    bool suppressLinkPreview = false;
};

// A new text for a message.
struct MessageEdit {
    QString messageId;
    QString content;
    qint64 editedAtMs = 0;
    bool suppressLinkPreview = false; // also drops the stored preview
};

// The content a message had before one of its edits.
struct MessageRevision {
    QString id;
    QString content;
    qint64 editedAtMs = 0;
};

// A run of messages in channel order and whether more lie beyond it.
struct MessageRun {
    QList<StoredMessage> messages;
    bool more = false;
};

// Channel messages and their reactions. Deleted messages keep their row, flagged and emptied:
// listings skip them, replies still quote their author, and their position still counts.
class MessageRepository {
public:
    explicit MessageRepository(Database& database);

    // Also finds deleted messages; callers decide what that means.
    std::optional<StoredMessage> find(const QString& messageId) const;
    // The position of a message (deleted or not) in its channel; nullopt when the channel has
    // no such message.
    std::optional<qint64> seqIn(const QString& channelId, const QString& messageId) const;

    // Up to `limit` listed messages before `beforeSeq` (the newest when nullopt), oldest first;
    // `more` tells whether older ones exist.
    MessageRun olderThan(const QString& channelId, std::optional<qint64> beforeSeq, int limit) const;
    // Up to `limit` listed messages after `afterSeq`, oldest first; `more`: newer ones exist.
    MessageRun newerThan(const QString& channelId, qint64 afterSeq, int limit) const;

    // The message and its attachments, all or nothing.
    bool insert(const NewMessage& message);
    // Whether a stored file is already attached to some message (deleted ones too).
    bool isAttached(const QString& objectKey) const;
    // `count` messages by one author in one transaction, numbered "<prefix> 1" onwards.
    bool insertMany(const QString& channelId, const QString& authorId, int count, const QString& prefix,
                    qint64 createdAtMs, QStringList* ids);
    // Keeps the content it replaces as a revision (unless it is the same), all or nothing.
    bool edit(const MessageEdit& edit);
    // Newest first.
    QList<MessageRevision> revisions(const QString& messageId) const;
    // Flags the message deleted, empties it and drops its pin, preview, revisions and reactions.
    bool markDeleted(const QString& messageId);
    // Listed messages that reply to the given one.
    QStringList replyIds(const QString& messageId) const;

    // Each answers whether anything changed; nullopt when the database failed.
    std::optional<bool> addReaction(const QString& messageId, const QString& userId, const QString& emoji,
                                    qint64 atMs);
    std::optional<bool> removeReaction(const QString& messageId, const QString& userId, const QString& emoji);

    static QString newId();

private:
    QList<StoredMessage> select(const QString& where, const QString& orderAndLimit,
                                std::initializer_list<QVariant> bindings) const;
    void attachReactions(QList<StoredMessage>& messages) const;
    void attachAttachments(QList<StoredMessage>& messages) const;

    Database& m_database;
};
