#pragma once

#include "http/http_types.h"

class Announcer;
class Authenticator;
class Clock;
class CommunityRepository;
class ConversationRepository;
class RoomTokenIssuer;
class Router;
class VoiceDropouts;
class VoiceRooms;
struct AuthContext;
struct VoiceRoom;

// Voice rooms over REST: joining and leaving a server's voice channel or a conversation's call,
// who is in them, calling a conversation's members, and moving a member to another channel.
// A join answers the grant: the media server URL, a room token and what the caller may publish.
class VoiceRoutes {
public:
    VoiceRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                const ConversationRepository& conversations, VoiceRooms& rooms, VoiceDropouts& dropouts,
                const RoomTokenIssuer& tokens, Announcer& announcer, const Clock& clock, QString mediaUrl);

    void registerRoutes(Router& router);
    // The media server the service started, once it is ready.
    void setMediaUrl(const QString& mediaUrl) { m_mediaUrl = mediaUrl; }

private:
    HttpResponse joinChannel(const HttpRequest& request, const AuthContext& caller);
    HttpResponse leaveChannel(const HttpRequest& request, const AuthContext& caller);
    HttpResponse joinConversation(const HttpRequest& request, const AuthContext& caller);
    HttpResponse leaveConversation(const HttpRequest& request, const AuthContext& caller);
    HttpResponse conversationParticipants(const HttpRequest& request, const AuthContext& caller);
    HttpResponse ping(const HttpRequest& request, const AuthContext& caller);
    HttpResponse serverVoiceState(const HttpRequest& request, const AuthContext& caller);
    HttpResponse move(const HttpRequest& request, const AuthContext& caller);

    // The grant of a join the caller has just made.
    HttpResponse grant(const AuthContext& caller, const VoiceRoom& room, bool canPublishMicrophone,
                       bool canShareScreen) const;

    const Authenticator& m_authenticator;
    const CommunityRepository& m_community;
    const ConversationRepository& m_conversations;
    VoiceRooms& m_rooms;
    VoiceDropouts& m_dropouts;
    const RoomTokenIssuer& m_tokens;
    Announcer& m_announcer;
    const Clock& m_clock;
    QString m_mediaUrl;
};
