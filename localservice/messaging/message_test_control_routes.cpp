/*
 * Seeds channel messages for tests through two HTTP handlers of the same shape: find the channel,
 * parse the JSON body, find the author, then write. The bulk handler goes straight to the
 * repository, so its batch does not pass through the message service. The single-message handler
 * gives its body to the service, which checks, stores and announces it. A step that reports a
 * failure ends the request with its error response, so the write comes last.
 */
#include "messaging/message_test_control_routes.h"

#include "community/community_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "http/json_body.h"
#include "http/router.h"
#include "messaging/message_json.h"
#include "messaging/message_repository.h"
#include "messaging/message_service.h"
#include "users/user_repository.h"

namespace {
constexpr int kFillMax = 100'000;

ApiError userNotFound() {
    return errors::notFound("users.not_found", "No user has that user name.");
}
} // namespace

// Every dependency is kept as a reference, so all of them must outlive this object.
MessageTestControlRoutes::MessageTestControlRoutes(const CommunityRepository& community,
                                                   MessageRepository& messages, MessageService& service,
                                                   const UserRepository& users, const StorageLinks& links,
                                                   const Clock& clock)
    : m_community(community)
    , m_messages(messages)
    , m_service(service)
    , m_users(users)
    , m_links(links)
    , m_clock(clock) {}

// The handlers capture this, so the object must stay alive for as long as the router can call
// them. The {channelId} placeholder must keep its name, since both handlers read it through
// pathParam.
void MessageTestControlRoutes::registerRoutes(Router& router) {
    router.add("POST", "/api/_test/channels/{channelId}/fill",
               [this](const HttpRequest& r) { return fill(r); });
    router.add("POST", "/api/_test/channels/{channelId}/messages",
               [this](const HttpRequest& r) { return post(r); });
}

// {count, authorUsername?}: count messages "Filler 1".."Filler N" by the author (the server's
// owner when absent), all with the same timestamp, in one transaction and unannounced.
HttpResponse MessageTestControlRoutes::fill(const HttpRequest& request) {
    const std::optional<ChannelRow> channel = m_community.channel(request.pathParam("channelId"));
    // A channel of another type is answered exactly like a missing one.
    if (!channel || channel->type != QLatin1String("text"))
        return HttpResponse::error(errors::channelNotFound());
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    // Both fields are parsed before either error is looked at, so with two bad fields the error
    // for count is the one reported. A parse can also succeed and hold no value: for count that is
    // refused further down, for authorUsername it selects the server's owner.
    const auto count = optionalInt(body.value(), "count");
    const auto username = optionalString(body.value(), "authorUsername");
    if (!count)
        return HttpResponse::error(count.error());
    if (!username)
        return HttpResponse::error(username.error());
    // The test for a missing value must come first, because the comparisons dereference it. 1 and
    // 100000 are accepted, 0 and 100001 are refused.
    if (!count.value() || *count.value() < 1 || *count.value() > kFillMax)
        return HttpResponse::error(
            errors::invalidRequest(QStringLiteral("count must be between 1 and %1.").arg(kFillMax), "count"));

    QString authorId;
    // A name that matches nobody is an error; only an absent name falls back to the owner.
    if (username.value()) {
        const std::optional<User> user = m_users.findByUsername(*username.value());
        if (!user)
            return HttpResponse::error(userNotFound());
        authorId = user->id;
    } else {
        authorId = m_community.server(channel->serverId)->ownerId;
    }
    QStringList ids;
    if (!m_messages.insertMany(channel->id, authorId, *count.value(), QStringLiteral("Filler"),
                               m_clock.nowMs(), &ids))
        return HttpResponse::error(errors::internal());
    qCInfo(lcTestControls).noquote() << "filled" << channel->name << "with" << ids.size() << "messages";
    // first() and last() need a non-empty list; the lower bound of 1 on count rules out a request
    // for no messages.
    return HttpResponse::json(
        QJsonObject{{"count", int(ids.size())}, {"firstId", ids.first()}, {"lastId", ids.last()}});
}

// {authorUsername, content, replyToMessageId?, attachments?}: posted and announced as if that user sent it.
HttpResponse MessageTestControlRoutes::post(const HttpRequest& request) {
    const std::optional<ChannelRow> channel = m_community.channel(request.pathParam("channelId"));
    if (!channel || channel->type != QLatin1String("text"))
        return HttpResponse::error(errors::channelNotFound());
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    // toString turns an absent or non-string authorUsername into an empty string, so such a body
    // goes on to the user lookup instead of being refused here for its shape.
    const std::optional<User> author = m_users.findByUsername(body->value("authorUsername").toString());
    if (!author)
        return HttpResponse::error(userNotFound());
    // The body is passed on whole: the checks of content, reply and attachments belong to the
    // service, and its error is returned unchanged.
    const Outcome<StoredMessage> posted = m_service.post(*channel, author->id, body.value());
    if (!posted)
        return HttpResponse::error(posted.error());
    return HttpResponse::json(messageJson(posted.value(), author->id, m_links), 201);
}
