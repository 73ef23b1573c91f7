/*
 * Answers the HTTP requests for joining, leaving, listing and pinging voice rooms and for moving
 * members between channels. A handler first settles what the caller may do, then changes presence
 * through VoiceRooms, which makes the joined and left announcements itself. Both joins end in
 * grant, which hands out the media server's URL and a signed token; a move hands out no token,
 * because the moved member's client has to join for itself. Requests reach the handlers only
 * through the authenticator, which supplies the caller.
 */
#include "voice/voice_routes.h"

#include "auth/authenticator.h"
#include "community/server_access.h"
#include "conversations/conversation_repository.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/timestamps.h"
#include "events/announcer.h"
#include "http/json_body.h"
#include "http/router.h"
#include "voice/room_tokens.h"
#include "voice/voice_access.h"
#include "voice/voice_dropouts.h"
#include "voice/voice_rooms.h"

namespace {
ApiError memberNotFound() {
    return errors::notFound(QStringLiteral("moderation.member_not_found"),
                            QStringLiteral("The server member could not be found."));
}

// Also the answer for a destination in another server or one the caller may not view, so the three
// cases look alike to the caller.
ApiError moveTargetChannelNotFound() {
    return errors::notFound(QStringLiteral("moderation.move_target_channel_not_found"),
                            QStringLiteral("The destination voice channel could not be found."));
}

// The reason tells clients which check failed: not_voice for the channel's type,
// member_cannot_join when the member would be refused there.
ApiError moveTargetChannelInvalid(const QString& reason) {
    return ApiError{400,
                    QStringLiteral("moderation.move_target_channel_invalid"),
                    QStringLiteral("The destination channel is not valid for moving."),
                    {{"reason", reason}}};
}

ApiError moveTargetNotInVoice() {
    return ApiError{400,
                    QStringLiteral("moderation.move_target_member_not_in_voice"),
                    QStringLiteral("The selected member is not currently in voice."),
                    {}};
}

QStringList memberGroups(const ConversationRepository& conversations, const QString& conversationId) {
    QStringList groups;
    for (const QString& userId : conversations.memberIds(conversationId))
        groups.append(hubGroups::user(userId));
    return groups;
}
} // namespace

VoiceRoutes::VoiceRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                         const ConversationRepository& conversations, VoiceRooms& rooms,
                         VoiceDropouts& dropouts, const RoomTokenIssuer& tokens, Announcer& announcer,
                         const Clock& clock, QString mediaUrl)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_conversations(conversations)
    , m_rooms(rooms)
    , m_dropouts(dropouts)
    , m_tokens(tokens)
    , m_announcer(announcer)
    , m_clock(clock)
    , m_mediaUrl(std::move(mediaUrl)) {}

void VoiceRoutes::registerRoutes(Router& router) {
    using namespace std::placeholders;
    // Wraps a member function so that the router can call it with the request and the
    // authenticated caller. The binding holds a plain pointer to this object, which therefore has
    // to outlive the routes it registers.
    const auto route = [&](const QByteArray& method, const QString& pattern,
                           HttpResponse (VoiceRoutes::*handler)(const HttpRequest&, const AuthContext&)) {
        router.add(method, pattern, m_authenticator.protect(std::bind(handler, this, _1, _2)));
    };
    route("POST", "/api/channels/{channelId}/voice/join", &VoiceRoutes::joinChannel);
    route("POST", "/api/channels/{channelId}/voice/leave", &VoiceRoutes::leaveChannel);
    route("POST", "/api/conversations/{conversationId}/voice/join", &VoiceRoutes::joinConversation);
    route("POST", "/api/conversations/{conversationId}/voice/leave", &VoiceRoutes::leaveConversation);
    route("GET", "/api/conversations/{conversationId}/voice/participants",
          &VoiceRoutes::conversationParticipants);
    route("POST", "/api/conversations/{conversationId}/voice/ping", &VoiceRoutes::ping);
    route("GET", "/api/servers/{serverId}/voice-state", &VoiceRoutes::serverVoiceState);
    route("PUT", "/api/servers/{serverId}/members/{userId}/voice-channel", &VoiceRoutes::move);
}

// The last step of both joins, to be called only after VoiceRooms::enter has succeeded: it does no
// access check of its own and signs whatever rights it is given.
HttpResponse VoiceRoutes::grant(const AuthContext& caller, const VoiceRoom& room, bool canPublishMicrophone,
                                bool canShareScreen) const {
    // A join is a return: one the media server lost a moment ago keeps his place.
    m_dropouts.cameBack(caller.user.id);
    // The caller is already stored in the room by now and would show up in the list, so they are
    // filtered out; the first one to join gets an empty array.
    QJsonArray others;
    for (const QJsonValue& participant : m_rooms.participantsJson(room)) {
        if (participant["userId"].toString() != caller.user.id)
            others.append(participant);
    }
    // The token names the room by its media name, with the scope as prefix, so channel 7 becomes
    // "channel:7". The two flags go into the token and the response alike, so the client sees the
    // rights the token carries.
    const RoomGrant roomGrant{caller.user.id, caller.user.displayName, room.mediaName(), canPublishMicrophone,
                              canShareScreen};
    // The token is a credential: it goes to the caller and nowhere else, logs included.
    return HttpResponse::json(
        QJsonObject{{"url", m_mediaUrl},
                    {"token", QString::fromLatin1(m_tokens.issue(roomGrant, m_clock.nowSeconds()))},
                    {"participants", others},
                    {"canPublishMicrophone", canPublishMicrophone},
                    {"canShareScreen", canShareScreen}});
}

// Joining again while in the room passes every check anew and returns a fresh token without a
// second announcement, since enter then changes nothing. A client can get a new token this way
// when the old one has run out.
HttpResponse VoiceRoutes::joinChannel(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ChannelAccess> access =
        voiceChannelAccess(m_community, request.pathParam("channelId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    if (const auto refusal = voiceJoinRefusal(m_community, access.value(), m_clock.nowMs()))
        return HttpResponse::error(*refusal);
    const VoiceRoom room = VoiceRoom::channel(access->channel.id);
    if (!m_rooms.enter(caller.user.id, room))
        return HttpResponse::error(errors::internal());
    // Neither permission is needed to join: without Speak and Stream the caller may still listen.
    // Speak covers the camera too, because the token's claims add microphone and camera together.
    return grant(caller, room, access->has(QStringLiteral("Speak")), access->has(QStringLiteral("Stream")));
}

// Leaving a room one is not in changes nothing, so undelivered leaves can be sent again safely.
// One who is in the room may always leave it, even after losing access to the channel.
HttpResponse VoiceRoutes::leaveChannel(const HttpRequest& request, const AuthContext& caller) {
    const VoiceRoom room = VoiceRoom::channel(request.pathParam("channelId"));
    // Access matters only for a caller who is not in the room: a voice channel they may view
    // answers 204, a hidden or missing one the same error a join would give. The path's id needs
    // no check before this, as it is only compared with the stored room.
    if (m_rooms.roomOf(caller.user.id) != room) {
        const Outcome<ChannelAccess> access = voiceChannelAccess(m_community, room.id, caller.user.id);
        return access ? HttpResponse::noContent() : HttpResponse::error(access.error());
    }
    if (!m_rooms.leave(caller.user.id, room))
        return HttpResponse::error(errors::internal());
    return HttpResponse::noContent();
}

// Anyone in the conversation may speak in its call; screens are shared in server channels only.
HttpResponse VoiceRoutes::joinConversation(const HttpRequest& request, const AuthContext& caller) {
    // The lookup takes the caller's id along with the conversation's, and an empty result ends the
    // request before presence is touched.
    const std::optional<ConversationRow> conversation =
        m_conversations.conversationOf(request.pathParam("conversationId"), caller.user.id);
    if (!conversation)
        return HttpResponse::error(errors::conversationNotFound());
    const VoiceRoom room = VoiceRoom::conversation(conversation->id);
    if (!m_rooms.enter(caller.user.id, room))
        return HttpResponse::error(errors::internal());
    // The microphone right, and with it the camera, is fixed to true and screen sharing to false;
    // no channel permissions are consulted for a conversation.
    return grant(caller, room, true, false);
}

HttpResponse VoiceRoutes::leaveConversation(const HttpRequest& request, const AuthContext& caller) {
    const VoiceRoom room = VoiceRoom::conversation(request.pathParam("conversationId"));
    // As with channels, someone in the call leaves without a lookup of the conversation. Only a
    // caller who is not in it is checked, to choose between 204 and not found.
    if (m_rooms.roomOf(caller.user.id) != room) {
        return m_conversations.conversationOf(room.id, caller.user.id)
                   ? HttpResponse::noContent()
                   : HttpResponse::error(errors::conversationNotFound());
    }
    if (!m_rooms.leave(caller.user.id, room))
        return HttpResponse::error(errors::internal());
    return HttpResponse::noContent();
}

HttpResponse VoiceRoutes::conversationParticipants(const HttpRequest& request, const AuthContext& caller) {
    const std::optional<ConversationRow> conversation =
        m_conversations.conversationOf(request.pathParam("conversationId"), caller.user.id);
    if (!conversation)
        return HttpResponse::error(errors::conversationNotFound());
    // Unlike the list in a join's answer, this one includes the caller if they are in the call.
    // Being in the call is not required to read it.
    return HttpResponse::json(m_rooms.participantsJson(VoiceRoom::conversation(conversation->id)));
}

// Every member hears it, the caller's other devices too; clients ignore their own.
HttpResponse VoiceRoutes::ping(const HttpRequest& request, const AuthContext& caller) {
    const std::optional<ConversationRow> conversation =
        m_conversations.conversationOf(request.pathParam("conversationId"), caller.user.id);
    if (!conversation)
        return HttpResponse::error(errors::conversationNotFound());
    // A ping only sends an event: it stores nothing, changes no presence and does not ask whether
    // the caller or anyone else is in the call.
    m_announcer.announce("ConversationVoicePingReceived", memberGroups(m_conversations, conversation->id),
                         {{"conversationId", conversation->id},
                          {"actorUserId", caller.user.id},
                          {"actorDisplayName", caller.user.displayName},
                          {"conversationName", nullableString(conversation->name)}});
    return HttpResponse::noContent();
}

// Only channels the caller may view are listed, like the channel list.
HttpResponse VoiceRoutes::serverVoiceState(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    // One query fetches the occupied channels of the whole server, and the loop below filters
    // them, so there is no query for participants per channel.
    const QHash<QString, QJsonArray> byChannel = m_rooms.channelParticipantsJson(access->server.id);
    QJsonArray state;
    // Walking the channel list gives the result that list's order, which the hash could not. Empty
    // channels have no entry in the hash and are left out, so a client has to read a missing
    // channel as empty.
    for (const ChannelRow& channel : m_community.channels(access->server.id)) {
        // The cheap lookup stands first, so view rights are worked out only for occupied channels.
        if (byChannel.contains(channel.id) && access->mayView(m_community, channel))
            state.append(
                QJsonObject{{"channelId", channel.id}, {"participants", byChannel.value(channel.id)}});
    }
    return HttpResponse::json(state);
}

// Moving oneself needs MoveMembers; moving another also needs a higher rank, and nobody moves
// the owner but the owner. The member's client learns it from VoiceChannelMoveRequested and
// joins the new channel, which finds them there already.
HttpResponse VoiceRoutes::move(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<ServerAccess> access =
        serverAccess(m_community, request.pathParam("serverId"), caller.user.id);
    if (!access)
        return HttpResponse::error(access.error());
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto channelId = optionalString(body.value(), "channelId");
    if (!channelId)
        return HttpResponse::error(channelId.error());
    // A missing channelId and an empty one end in the same error, because value_or turns the
    // missing one into an empty string. After this line the optional inside channelId is known to
    // hold a value, which the dereference further down depends on.
    if (channelId.value().value_or(QString()).isEmpty())
        return HttpResponse::error(errors::invalidRequest("channelId is required.", "channelId"));

    const QString serverId = access->server.id;
    const QString targetId = request.pathParam("userId");
    // Membership is settled before ranks are compared, so memberRank is asked only about someone
    // who belongs to the server.
    if (!m_community.isMember(serverId, targetId))
        return HttpResponse::error(memberNotFound());
    const bool hasMoveMembers = access->has(QStringLiteral("MoveMembers"));
    // Ranks play no part when the caller moves themselves, as nobody outranks themselves. For
    // anyone else, mayModerate weighs id, ownership and rank of both sides along with the
    // permission.
    const bool allowed =
        targetId == caller.user.id
            ? hasMoveMembers
            : permissions::mayModerate(
                  {caller.user.id, access->subject.isOwner, m_community.memberRank(serverId, caller.user.id)},
                  hasMoveMembers,
                  {targetId, access->server.ownerId == targetId, m_community.memberRank(serverId, targetId)});
    if (!allowed)
        return HttpResponse::error(errors::missingPermission(QStringLiteral("MoveMembers")));

    // The member must sit in a voice channel of this very server. Being in a conversation's call
    // or in another server's channel counts as not in voice here, so a move cannot pull them out
    // of either.
    const std::optional<VoiceRoom> from = m_rooms.roomOf(targetId);
    const std::optional<ChannelRow> fromChannel =
        from && from->isChannel() ? m_community.channel(from->id) : std::nullopt;
    if (!fromChannel || fromChannel->serverId != serverId)
        return HttpResponse::error(moveTargetNotInVoice());

    // These rights are the caller's: nobody can send a member to a channel they cannot see
    // themselves. The member's own rights follow in a separate check.
    const std::optional<ChannelRow> destination = m_community.channel(*channelId.value());
    if (!destination || destination->serverId != serverId || !access->mayView(m_community, *destination))
        return HttpResponse::error(moveTargetChannelNotFound());
    if (destination->type != QLatin1String("voice"))
        return HttpResponse::error(moveTargetChannelInvalid(QStringLiteral("not_voice")));
    // The member's client joins the destination itself: a join it would be refused is no move.
    const std::optional<ChannelAccess> targetAccess = viewableChannel(m_community, destination->id, targetId);
    // Both the view right and the refusal are judged for the member, not the caller. Whether it is
    // a lack of Connect or a timeout, the caller learns only member_cannot_join.
    if (!targetAccess || voiceJoinRefusal(m_community, *targetAccess, m_clock.nowMs()))
        return HttpResponse::error(moveTargetChannelInvalid(QStringLiteral("member_cannot_join")));
    // Standing after the checks, this answers 204 only for a destination that would have been
    // accepted; a timed-out member gets the error even for the channel they are in.
    if (destination->id == fromChannel->id)
        return HttpResponse::noContent();

    // Presence changes before the client is told, so its join finds the member in place and
    // announces nothing twice. A drop still pending from the old room does not touch the new
    // place, because it names the room it was reported for.
    if (!m_rooms.enter(targetId, VoiceRoom::channel(destination->id)))
        return HttpResponse::error(errors::internal());
    // Only the moved member's own group gets this event; the others learn of the move from the
    // left and joined announcements made by enter.
    m_announcer.announce(
        "VoiceChannelMoveRequested", {hubGroups::user(targetId)},
        {{"serverId", serverId}, {"fromChannelId", fromChannel->id}, {"toChannelId", destination->id}});
    qCInfo(lcVoice).noquote() << "user" << caller.user.id << "moved" << targetId << "to channel"
                              << destination->id;
    return HttpResponse::noContent();
}
