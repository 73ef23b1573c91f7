/*
 * Turns HTTP requests about channel messages, reactions and read states into service or repository
 * calls, and their outcomes into responses. Routes with a channelId run through the global
 * inChannel wrapper, which hands the handler a ChannelAccess; the server-wide route gets an
 * authenticated caller and looks up server access itself. Handlers return the first error they
 * meet, so the order of their steps decides which error a client sees. Changes to messages go
 * through MessageService, which also announces them, while history, revisions and read states use
 * the repositories directly.
 */
#include "messaging/message_routes.h"

#include "auth/authenticator.h"
#include "core/clock.h"
#include "http/json_body.h"
#include "http/router.h"
#include "messaging/channel_access.h"
#include "messaging/message_json.h"
#include "messaging/message_repository.h"
#include "messaging/message_service.h"
#include "messaging/read_state_repository.h"
#include "messaging/send_pacing.h"

#include <algorithm>

namespace {
// Used by history, where the lower bound is 1; the context pair below applies to each side of the
// target separately and may go down to 0.
constexpr int kPageDefault = 50;
constexpr int kPageMax = 100;
constexpr int kContextDefault = 25;
constexpr int kContextMax = 100;

// A count from the query: absent takes the default, numbers are clamped into range, anything
// else is refused.
Outcome<int> countParam(const HttpRequest& request, const QString& name, int fallback, int low, int high) {
    const QString text = request.query.queryItemValue(name);
    // An empty value such as "limit=" reads the same as a missing parameter and takes the fallback
    // too.
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still clamped: limit=5000000000
    // becomes 100 and limit=-3 becomes 1. A number beyond 64 bits fails to parse and is refused
    // like text.
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return errors::messageRequestInvalid(QStringLiteral("%1 must be a whole number.").arg(name), name);
    // The narrowing cast loses nothing, since low and high are ints and the value now lies between
    // them. std::clamp requires low <= high.
    return int(std::clamp<qlonglong>(value, low, high));
}
} // namespace

MessageRoutes::MessageRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                             MessageRepository& messages, ReadStateRepository& readStates,
                             MessageService& service, SendPacing& pacing, const StorageLinks& links,
                             const Clock& clock)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_messages(messages)
    , m_readStates(readStates)
    , m_service(service)
    , m_pacing(pacing)
    , m_links(links)
    , m_clock(clock) {}

// The handlers keep a plain this pointer, so this object must stay alive and in place for as long
// as the router can call them.
void MessageRoutes::registerRoutes(Router& router) {
    const auto inChannel = [this](ChannelHandler handle) {
        // The leading :: is needed: without it the name would mean the lambda being defined here,
        // not the free function that settles authentication and channel access.
        return ::inChannel(m_authenticator, m_community, std::move(handle));
    };
    using namespace std::placeholders;
    const QString messages = QStringLiteral("/api/channels/{channelId}/messages");
    const QString message = messages + QStringLiteral("/{messageId}");
    router.add("GET", messages, inChannel(std::bind(&MessageRoutes::history, this, _1, _2)));
    router.add("POST", messages, inChannel(std::bind(&MessageRoutes::post, this, _1, _2)));
    router.add("GET", message + "/context", inChannel(std::bind(&MessageRoutes::context, this, _1, _2)));
    router.add("PATCH", message, inChannel(std::bind(&MessageRoutes::edit, this, _1, _2)));
    router.add("DELETE", message, inChannel(std::bind(&MessageRoutes::remove, this, _1, _2)));
    router.add("GET", message + "/revisions", inChannel(std::bind(&MessageRoutes::revisions, this, _1, _2)));
    // PUT and DELETE share react; the bound flag says whether the caller's reaction should be
    // there afterwards.
    router.add("PUT", message + "/reactions/me",
               inChannel(std::bind(&MessageRoutes::react, this, _1, _2, true)));
    router.add("DELETE", message + "/reactions/me",
               inChannel(std::bind(&MessageRoutes::react, this, _1, _2, false)));
    router.add("GET", "/api/channels/{channelId}/read-state",
               inChannel([this](const HttpRequest&, const ChannelAccess& a) { return readState(a); }));
    router.add("PUT", "/api/channels/{channelId}/read-state",
               inChannel(std::bind(&MessageRoutes::acknowledge, this, _1, _2)));
    // There is no channelId to resolve here, so the handler is wrapped with protect alone and gets
    // the caller instead of a ChannelAccess.
    router.add("GET", "/api/servers/{serverId}/read-states",
               m_authenticator.protect(std::bind(&MessageRoutes::serverReadStates, this, _1, _2)));
}

// Pages backwards through a channel. A client passes the oldestId of one page as before to get the
// next older one; since the position is a sequence number and not an offset, messages arriving
// meanwhile do not shift the pages.
HttpResponse MessageRoutes::history(const HttpRequest& request, const ChannelAccess& access) {
    if (!access.has("ReadMessageHistory"))
        return HttpResponse::error(errors::messageOperationForbidden("ReadMessageHistory"));
    const Outcome<int> limit = countParam(request, "limit", kPageDefault, 1, kPageMax);
    if (!limit)
        return HttpResponse::error(limit.error());
    // Stays empty without a before parameter, which asks olderThan for a page with no upper bound.
    std::optional<qint64> beforeSeq;
    // Fully decoded, so that percent-encoded characters in an id are resolved before it is
    // compared with stored ids.
    const QString before = request.query.queryItemValue("before", QUrl::FullyDecoded);
    if (!before.isEmpty()) {
        // Deleted messages keep their position, so only an id that never was in this channel
        // lands here: a fault of the caller, not an empty history.
        beforeSeq = m_messages.seqIn(access.channel.id, before);
        if (!beforeSeq)
            return HttpResponse::error(
                errors::messageRequestInvalid("before names no message of this channel.", "before"));
    }
    const MessageRun page = m_messages.olderThan(access.channel.id, beforeSeq, limit.value());
    // oldestId takes the first entry, so this relies on olderThan returning its run oldest first.
    // An empty page gives null, as first() must not be called on an empty list.
    return HttpResponse::json(QJsonObject{
        {"messages", messagesJson(page.messages, access.userId(), m_links)},
        {"hasMore", page.more},
        {"oldestId", page.messages.isEmpty() ? QJsonValue() : QJsonValue(page.messages.first().id)}});
}

// Returns a window around one message, with the target counted in neither limit: the defaults give
// up to 25 + 1 + 25 = 51 messages, the maximum 100 + 1 + 100 = 201.
HttpResponse MessageRoutes::context(const HttpRequest& request, const ChannelAccess& access) {
    if (!access.has("ReadMessageHistory"))
        return HttpResponse::error(errors::messageOperationForbidden("ReadMessageHistory"));
    // Zero is allowed here, so a client can ask for one side only, or with both at 0 for just the
    // target.
    const Outcome<int> before = countParam(request, "before", kContextDefault, 0, kContextMax);
    if (!before)
        return HttpResponse::error(before.error());
    const Outcome<int> after = countParam(request, "after", kContextDefault, 0, kContextMax);
    if (!after)
        return HttpResponse::error(after.error());
    // The target must still be listed, so a deleted message answers not found here, although
    // history accepts its id as a position.
    const Outcome<StoredMessage> target = m_service.listed(access.channel.id, request.pathParam("messageId"));
    if (!target)
        return HttpResponse::error(target.error());

    // Both runs are cut at the target's sequence number and the target is added between them, so
    // the joined window stays in one ascending order.
    const MessageRun older = m_messages.olderThan(access.channel.id, target->seq, before.value());
    const MessageRun newer = m_messages.newerThan(access.channel.id, target->seq, after.value());
    QJsonArray window = messagesJson(older.messages, access.userId(), m_links);
    window.append(messageJson(target.value(), access.userId(), m_links));
    // Added one by one because appending a QJsonArray to another would nest it as a single
    // element.
    for (const QJsonValue& message : messagesJson(newer.messages, access.userId(), m_links))
        window.append(message);
    return HttpResponse::json(
        QJsonObject{{"messages", window}, {"hasOlder", older.more}, {"messageId", target->id}});
}

// Draft and publish are called separately, not through MessageService::post, so that the pacing
// check can sit between validation and storing.
HttpResponse MessageRoutes::post(const HttpRequest& request, const ChannelAccess& access) {
    // Comes before the body is read, so a caller who may not send gets that refusal whatever the
    // body holds. The current time is passed in because the answer can depend on it.
    if (const std::optional<ApiError> refusal = sendRefusal(m_community, access, m_clock.nowMs()))
        return HttpResponse::error(*refusal);
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<NewMessage> draft = m_service.draft(access.channel, access.userId(), body.value());
    if (!draft)
        return HttpResponse::error(draft.error());
    // Asked only once the draft is valid, so a malformed message reports its own error rather than
    // a wait.
    if (const std::optional<ApiError> tooSoon = m_pacing.refusal(access))
        return HttpResponse::error(*tooSoon);
    const Outcome<StoredMessage> posted = m_service.publish(access.channel, draft.value());
    if (!posted)
        return HttpResponse::error(posted.error());
    // Recorded after publish succeeded; a rejected or failed send therefore does not count against
    // the sender's next one.
    m_pacing.record(access);
    return HttpResponse::json(messageJson(posted.value(), access.userId(), m_links), 201);
}

// The message is looked up before ownership is compared, so an unknown, deleted or foreign-channel
// id answers not found, and forbidden is kept for listed messages of someone else.
HttpResponse MessageRoutes::edit(const HttpRequest& request, const ChannelAccess& access) {
    const Outcome<StoredMessage> message =
        m_service.listed(access.channel.id, request.pathParam("messageId"));
    if (!message)
        return HttpResponse::error(message.error());
    // Authorship is the sole criterion: ManageMessages lets a member delete other people's
    // messages but not rewrite them.
    if (message->authorId != access.userId())
        return HttpResponse::error(errors::messageOperationForbidden("author"));
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<StoredMessage> edited = m_service.edit(access.channel, message.value(), body.value());
    if (!edited)
        return HttpResponse::error(edited.error());
    return HttpResponse::json(messageJson(edited.value(), access.userId(), m_links));
}

HttpResponse MessageRoutes::revisions(const HttpRequest& request, const ChannelAccess& access) {
    // readable checks the history permission as well as the listing, so the revisions of a deleted
    // message are not served.
    const Outcome<StoredMessage> message = m_service.readable(access, request.pathParam("messageId"));
    if (!message)
        return HttpResponse::error(message.error());
    return HttpResponse::json(revisionsJson(m_messages.revisions(message->id)));
}

HttpResponse MessageRoutes::remove(const HttpRequest& request, const ChannelAccess& access) {
    const Outcome<StoredMessage> message =
        m_service.listed(access.channel.id, request.pathParam("messageId"));
    if (!message)
        return HttpResponse::error(message.error());
    // Authors need no permission for their own messages. The error names ManageMessages because
    // that is what anyone else lacks. Deleting the same message again ends earlier, at the lookup,
    // with not found.
    if (message->authorId != access.userId() && !access.has("ManageMessages"))
        return HttpResponse::error(errors::messageOperationForbidden("ManageMessages"));
    if (const std::optional<ApiError> failed = m_service.remove(access.channel, message.value()))
        return HttpResponse::error(*failed);
    return HttpResponse::noContent();
}

// Sets the caller's own reaction to the state given by present.
HttpResponse MessageRoutes::react(const HttpRequest& request, const ChannelAccess& access, bool present) {
    // Taking one's own reaction away needs no permission: it may have been granted earlier.
    if (present && !access.has("AddReactions"))
        return HttpResponse::error(errors::messageOperationForbidden("AddReactions"));
    const Outcome<StoredMessage> message =
        m_service.listed(access.channel.id, request.pathParam("messageId"));
    if (!message)
        return HttpResponse::error(message.error());
    // The emoji is named in the body and not in the path, so DELETE needs a JSON body just as PUT
    // does.
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<QList<ReactionGroup>> reactions =
        m_service.setReaction(access.channel, message.value(), access.userId(), body.value(), present);
    if (!reactions)
        return HttpResponse::error(reactions.error());
    return HttpResponse::json(QJsonObject{{"reactions", reactionsJson(reactions.value(), access.userId())}});
}

// Serves the GET route and also forms the answer of acknowledge, so both give the same JSON shape.
HttpResponse MessageRoutes::readState(const ChannelAccess& access) {
    return HttpResponse::json(
        m_readStates.state(access.channel.serverId, access.channel.id, access.userId()).toJson());
}

// Moves the caller's read position to the named message and answers the resulting state.
HttpResponse MessageRoutes::acknowledge(const HttpRequest& request, const ChannelAccess& access) {
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto messageId = optionalString(body.value(), "lastReadMessageId");
    // The order matters: the first test catches a value of the wrong type, the second an absent
    // one, the third an empty string. Each later test reads a value that the earlier ones proved
    // to be there.
    if (!messageId || !messageId.value() || messageId.value()->isEmpty())
        return HttpResponse::error(
            errors::messageRequestInvalid("lastReadMessageId is required.", "lastReadMessageId"));
    // A message deleted meanwhile still marks a position.
    const std::optional<qint64> seq = m_messages.seqIn(access.channel.id, *messageId.value());
    // Sequence numbers are looked up within this channel, so an id from another channel cannot
    // move the read position here.
    if (!seq)
        return HttpResponse::error(errors::messageNotFound());
    // Both id and sequence number are handed over: the id names the message, the number gives its
    // place in the channel.
    if (!m_readStates.advance(access.channel.id, access.userId(), *messageId.value(), *seq, m_clock.nowMs()))
        return HttpResponse::error(errors::readStateUpdateFailed());
    // Read back from the repository instead of built from the request, so the client sees what is
    // stored.
    return readState(access);
}

// Server access is checked once, then visibility per channel, since membership alone does not open
// each channel. A caller who can view no text channel gets an empty array, not an error.
HttpResponse MessageRoutes::serverReadStates(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    // One entry for every text channel the caller may view, unread or not.
    QJsonArray states;
    for (const ChannelRow& channel : m_community.channels(access->server.id)) {
        // The cheap type comparison comes first, so the visibility check is skipped for channels
        // of other types. Each channel that passes costs one state lookup.
        if (channel.type == QLatin1String("text") && access->mayView(m_community, channel))
            states.append(m_readStates.state(channel.serverId, channel.id, caller.user.id).toJson());
    }
    return HttpResponse::json(states);
}
