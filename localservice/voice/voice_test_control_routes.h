#pragma once

#include "http/http_types.h"

class CommunityRepository;
class ConversationRepository;
class Router;
class UserRepository;
class VoiceRooms;

// /api/_test/voice/...: puts users in voice rooms and takes them out without a client or the
// access checks, announced like real joins and leaves. Registered only with --test-controls.
class VoiceTestControlRoutes {
public:
    VoiceTestControlRoutes(VoiceRooms& rooms, const CommunityRepository& community,
                           const ConversationRepository& conversations, const UserRepository& users);

    void registerRoutes(Router& router);

private:
    HttpResponse join(const HttpRequest& request);
    HttpResponse leave(const HttpRequest& request);

    VoiceRooms& m_rooms;
    const CommunityRepository& m_community;
    const ConversationRepository& m_conversations;
    const UserRepository& m_users;
};
