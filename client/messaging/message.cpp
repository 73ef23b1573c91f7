/*
 * Turns the service's JSON into message records, working from the outer page or context down to
 * replies, attachments, reactions and polls. No parser reports failure: fields fall back to
 * defaults, and optional parts are left unset when their value is not an object. Filtering
 * therefore happens in the list builders, which leave out entries they cannot use and keep the
 * order of the rest. Several records are filled by position, so their initialisers must follow the
 * order in which the fields are declared.
 */
#include "messaging/message.h"

#include "core/json_fields.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// A missing key, a JSON null and any other non-object all give nullopt. An empty object still
// gives a record, with its fields at their defaults.
template <typename Record>
std::optional<Record> optionalObject(const QJsonObject& json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    if (!value.isObject())
        return std::nullopt;
    return Record::fromJson(value.toObject());
}

} // namespace

ReplyReference ReplyReference::fromJson(const QJsonObject& json) {
    // Neighbouring fields share the type QString, so swapping two of them here or in the struct
    // would still compile and mix up their values.
    return {json::string(json, "authorId"_L1), json::string(json, "authorDisplayName"_L1),
            json::nullableString(json, "authorAvatarUrl"_L1), json::string(json, "content"_L1),
            json::boolean(json, "isDeleted"_L1)};
}

ForwardReference ForwardReference::fromJson(const QJsonObject& json) {
    return {json::string(json, "channelName"_L1), json::string(json, "authorDisplayName"_L1)};
}

Attachment Attachment::fromJson(const QJsonObject& json) {
    return {json::string(json, "id"_L1),
            json::string(json, "fileName"_L1),
            qint64(json::number(json, "sizeBytes"_L1)),
            json::string(json, "contentType"_L1),
            json::boolean(json, "isImage"_L1),
            json::string(json, "url"_L1)};
}

ReactionSummary ReactionSummary::fromJson(const QJsonObject& json) {
    ReactionSummary r;
    r.key = json::string(json, "key"_L1);
    r.kind = json::string(json, "kind"_L1);
    r.unicodeEmoji = json::nullableString(json, "unicodeEmoji"_L1);
    const QJsonValue custom = json.value("customEmoji"_L1);
    // The presence of the object decides, not `kind`; the two are stored as received and not
    // checked against each other.
    if (custom.isObject()) {
        const QJsonObject emoji = custom.toObject();
        r.customEmoji = CustomEmojiRef{json::string(emoji, "id"_L1), json::string(emoji, "name"_L1),
                                       json::string(emoji, "imageUrl"_L1)};
    }
    r.count = int(json::number(json, "count"_L1));
    r.reactedByCurrentUser = json::boolean(json, "reactedByCurrentUser"_L1);
    return r;
}

QList<ReactionSummary> ReactionSummary::listFromJson(const QJsonArray& json) {
    QList<ReactionSummary> list;
    // The array's size is an upper bound, as items that are not objects are skipped.
    list.reserve(json.size());
    for (const QJsonValue& item : json) {
        if (item.isObject())
            list.append(fromJson(item.toObject()));
    }
    return list;
}

LinkPreview LinkPreview::fromJson(const QJsonObject& json) {
    return {json::string(json, "url"_L1), json::nullableString(json, "title"_L1),
            json::nullableString(json, "description"_L1), json::nullableString(json, "siteName"_L1),
            json::nullableString(json, "imageUrl"_L1)};
}

Poll Poll::fromJson(const QJsonObject& json) {
    Poll poll;
    poll.question = json::string(json, "question"_L1);
    // A missing or wrong-typed list reads as an empty array, giving a poll without options. Items
    // are not filtered: one that is not an object becomes an option with default fields, so three
    // items always give three options.
    for (const QJsonValue& item : json.value("options"_L1).toArray()) {
        const QJsonObject option = item.toObject();
        poll.options.append({json::string(option, "id"_L1), json::string(option, "label"_L1),
                             int(json::number(option, "voteCount"_L1)),
                             json::boolean(option, "votedByCurrentUser"_L1)});
    }
    poll.multipleChoice = json::boolean(json, "multipleChoice"_L1);
    poll.closesAt = json::nullableString(json, "closesAt"_L1);
    poll.isClosed = json::boolean(json, "isClosed"_L1);
    poll.totalVoters = int(json::number(json, "totalVoters"_L1));
    return poll;
}

Message Message::fromJson(const QJsonObject& json) {
    Message m;
    m.id = json::string(json, "id"_L1);
    m.channelId = json::string(json, "channelId"_L1);
    m.conversationId = json::string(json, "conversationId"_L1);
    m.authorId = json::string(json, "authorId"_L1);
    m.authorDisplayName = json::string(json, "authorDisplayName"_L1);
    m.authorAvatarUrl = json::nullableString(json, "authorAvatarUrl"_L1);
    // Tells an absent name from an empty one: "" sets the optional to an empty string, while null
    // or a missing key leaves it unset.
    if (json.value("authorUsername"_L1).isString())
        m.authorUsername = json.value("authorUsername"_L1).toString();
    m.content = json::string(json, "content"_L1);
    m.createdAt = json::string(json, "createdAt"_L1);
    m.editedAt = json::nullableString(json, "editedAt"_L1);
    m.isDeleted = json::boolean(json, "isDeleted"_L1);
    m.pinnedAt = json::nullableString(json, "pinnedAt"_L1);
    // Each of these four stays unset unless its key holds an object, so code using them has to
    // test before reading.
    m.replyTo = optionalObject<ReplyReference>(json, "replyTo"_L1);
    m.forwardedFrom = optionalObject<ForwardReference>(json, "forwardedFrom"_L1);
    m.linkPreview = optionalObject<LinkPreview>(json, "linkPreview"_L1);
    m.poll = optionalObject<Poll>(json, "poll"_L1);
    // Unlike messages, attachments are kept even without an id; being an object is enough.
    for (const QJsonValue& item : json.value("attachments"_L1).toArray()) {
        if (item.isObject())
            m.attachments.append(Attachment::fromJson(item.toObject()));
    }
    m.reactions = ReactionSummary::listFromJson(json.value("reactions"_L1).toArray());
    return m;
}

QList<Message> Message::listFromJson(const QJsonArray& json) {
    QList<Message> list;
    list.reserve(json.size());
    for (const QJsonValue& item : json) {
        if (!item.isObject())
            continue;
        Message message = fromJson(item.toObject());
        // The id is checked here because fromJson() returns a record whatever it is given. An
        // array holding a message with an id, one without and the number 5 yields one message.
        if (!message.id.isEmpty())
            list.append(std::move(message));
    }
    return list;
}

MessagePage MessagePage::fromJson(const QJsonObject& json) {
    // `hasMore` and `oldestId` are taken as sent, not derived from the list, so they stay the same
    // when a record is dropped. An empty list can thus still come with more history to load.
    return {Message::listFromJson(json.value("messages"_L1).toArray()), json::boolean(json, "hasMore"_L1),
            json::nullableString(json, "oldestId"_L1)};
}

MessageContext MessageContext::fromJson(const QJsonObject& json) {
    // The target's id is not looked up among the messages, so code that searches for it has to
    // allow for its absence.
    return {Message::listFromJson(json.value("messages"_L1).toArray()), json::boolean(json, "hasOlder"_L1),
            json::string(json, "messageId"_L1)};
}

} // namespace zephrin
