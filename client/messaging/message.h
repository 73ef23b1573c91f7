#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zephrin {

// The message records as the service sends them, in pages and hub events alike. Parsing is
// tolerant: a missing or wrong-typed field takes its default. Nullable strings are null QStrings.

struct ReplyReference {
    QString authorId;
    QString authorDisplayName;
    QString authorAvatarUrl;
    QString content;
    bool isDeleted = false;

    static ReplyReference fromJson(const QJsonObject& json);
    bool operator==(const ReplyReference&) const = default;
};

struct ForwardReference {
    QString channelName;
    QString authorDisplayName;

    static ForwardReference fromJson(const QJsonObject& json);
    bool operator==(const ForwardReference&) const = default;
};

struct Attachment {
    QString id;
    QString fileName;
    qint64 sizeBytes = 0;
    QString contentType;
    bool isImage = false;
    QString url;

    static Attachment fromJson(const QJsonObject& json);
    bool operator==(const Attachment&) const = default;
};

// An uploaded file as a send request names it.
struct AttachmentReference {
    QString objectKey;
    QString fileName;
};

struct CustomEmojiRef {
    QString id;
    QString name;
    QString imageUrl;

    bool operator==(const CustomEmojiRef&) const = default;
};

struct ReactionSummary {
    QString key;
    QString kind; // "unicode" or "custom"
    QString unicodeEmoji;
    std::optional<CustomEmojiRef> customEmoji;
    int count = 0;
    bool reactedByCurrentUser = false;

    static ReactionSummary fromJson(const QJsonObject& json);
    static QList<ReactionSummary> listFromJson(const QJsonArray& json);
    bool operator==(const ReactionSummary&) const = default;
};

struct LinkPreview {
    QString url;
    QString title;
    QString description;
    QString siteName;
    QString imageUrl;

    static LinkPreview fromJson(const QJsonObject& json);
    bool operator==(const LinkPreview&) const = default;
};

struct PollOption {
    QString id;
    QString label;
    int voteCount = 0;
    bool votedByCurrentUser = false;

    bool operator==(const PollOption&) const = default;
};

struct Poll {
    QString question;
    QList<PollOption> options;
    bool multipleChoice = false;
    QString closesAt;
    bool isClosed = false;
    int totalVoters = 0;

    static Poll fromJson(const QJsonObject& json);
    bool operator==(const Poll&) const = default;
};

struct Message {
    QString id;
    QString channelId;
    QString conversationId;
    QString authorId;
    QString authorDisplayName;
    QString authorAvatarUrl;
    std::optional<QString> authorUsername;
    QString content;
    QString createdAt;
    QString editedAt;
    bool isDeleted = false;
    QString pinnedAt;
    std::optional<ReplyReference> replyTo;
    std::optional<ForwardReference> forwardedFrom;
    std::optional<LinkPreview> linkPreview;
    std::optional<Poll> poll;
    QList<Attachment> attachments;
    QList<ReactionSummary> reactions;

    // A record without an id is unusable; callers drop it.
    static Message fromJson(const QJsonObject& json);
    // Only objects with an id, in the given order.
    static QList<Message> listFromJson(const QJsonArray& json);
    bool operator==(const Message&) const = default;
};

// One page of history, oldest first.
struct MessagePage {
    QList<Message> messages;
    bool hasMore = false;
    QString oldestId;

    static MessagePage fromJson(const QJsonObject& json);
};

// The messages around one target, oldest first.
struct MessageContext {
    QList<Message> messages;
    bool hasOlder = false;
    QString messageId;

    static MessageContext fromJson(const QJsonObject& json);
};

// A message the timeline is asked to show.
struct JumpTarget {
    QString serverId;
    QString channelId;
    QString messageId;
    QString source; // "notification" or "reply"

    bool operator==(const JumpTarget&) const = default;
};

} // namespace zephrin
