/*
 * Lets a caller put a user in a voice room, or take them out, by user name through two POST
 * routes. Both handlers start with userRequest, which yields the parsed body and the user, or an
 * error that is sent back as the response. Joining then picks a channel or a conversation from
 * that same body and looks it up before passing the user's id and the room to VoiceRooms, the
 * state that both handlers change.
 */
#include "voice/voice_test_control_routes.h"

#include "community/community_repository.h"
#include "conversations/conversation_repository.h"
#include "core/logging.h"
#include "http/json_body.h"
#include "http/router.h"
#include "users/user_repository.h"
#include "voice/voice_access.h"
#include "voice/voice_rooms.h"

namespace {
// A request's JSON body and the user its "username" names.
struct UserRequest {
    QJsonObject body;
    User user;
};

// Stops at the first failure, in the order body, username, lookup, so a caller gets the error of
// the earliest step that failed.
Outcome<UserRequest> userRequest(const UserRepository& users, const HttpRequest& request) {
    Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return body.error();
    const auto username = optionalString(body.value(), "username");
    if (!username)
        return username.error();
    // An absent username becomes an empty string here, so it goes through the same lookup as a
    // mistyped name instead of having its own error.
    std::optional<User> user = users.findByUsername(username.value().value_or(QString()));
    if (!user)
        return errors::notFound("users.not_found", "No user has that user name.");
    return UserRequest{std::move(body).value(), std::move(*user)};
}
} // namespace

VoiceTestControlRoutes::VoiceTestControlRoutes(VoiceRooms& rooms, const CommunityRepository& community,
                                               const ConversationRepository& conversations,
                                               const UserRepository& users)
    : m_rooms(rooms)
    , m_community(community)
    , m_conversations(conversations)
    , m_users(users) {}

void VoiceTestControlRoutes::registerRoutes(Router& router) {
    // The handlers capture this, so the object must outlive the router's use of them.
    router.add("POST", "/api/_test/voice/join", [this](const HttpRequest& r) { return join(r); });
    router.add("POST", "/api/_test/voice/leave", [this](const HttpRequest& r) { return leave(r); });
}

// {username, channelId} or {username, conversationId}: the room must exist, nothing else is checked.
HttpResponse VoiceTestControlRoutes::join(const HttpRequest& request) {
    const Outcome<UserRequest> parsed = userRequest(m_users, request);
    if (!parsed)
        return HttpResponse::error(parsed.error());
    const User& user = parsed->user;
    const auto channelId = optionalString(parsed->body, "channelId");
    const auto conversationId = optionalString(parsed->body, "conversationId");
    if (!channelId)
        return HttpResponse::error(channelId.error());
    if (!conversationId)
        return HttpResponse::error(conversationId.error());
    // The two flags are equal when both ids are sent (true and true) or neither is (false and
    // false). Past this check exactly one is set, which is why the else branch below may
    // dereference conversationId untested.
    if (channelId.value().has_value() == conversationId.value().has_value())
        return HttpResponse::error(
            errors::invalidRequest("Send exactly one of channelId and conversationId.", "channelId"));

    VoiceRoom room;
    if (channelId.value()) {
        const std::optional<ChannelRow> channel = m_community.channel(*channelId.value());
        // A channel of another type gets the same answer as one that does not exist.
        if (!channel || channel->type != QLatin1String("voice"))
            return HttpResponse::error(errors::voiceChannelNotFound());
        room = VoiceRoom::channel(channel->id);
    } else {
        if (!m_conversations.conversation(*conversationId.value()))
            return HttpResponse::error(errors::conversationNotFound());
        room = VoiceRoom::conversation(*conversationId.value());
    }
    if (!m_rooms.enter(user.id, room))
        return HttpResponse::error(errors::internal());
    qCInfo(lcTestControls).noquote() << "put" << user.username << "in" << room.mediaName();
    return HttpResponse::noContent();
}

// {username}: out of whichever room they are in.
HttpResponse VoiceTestControlRoutes::leave(const HttpRequest& request) {
    const Outcome<UserRequest> parsed = userRequest(m_users, request);
    if (!parsed)
        return HttpResponse::error(parsed.error());
    if (!m_rooms.leaveAny(parsed->user.id))
        return HttpResponse::error(errors::internal());
    return HttpResponse::noContent();
}
