#pragma once

#include "http/http_types.h"

class Authenticator;
class Clock;
class CommunityRepository;
class MessageService;
class RandomSource;
class Router;
class SendPacing;
class UserRepository;
struct ChannelAccess;

// POST /api/channels/{channelId}/interactions/commands {commandId, rawInput}: a slash command
// for one of the server's bots. The bot answers with a new message in the channel, announced
// like any other; the request itself answers 202 with {messageId} of that answer.
class CommandRoutes {
public:
    CommandRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                  UserRepository& users, MessageService& messages, SendPacing& pacing, RandomSource& random,
                  const Clock& clock);

    void registerRoutes(Router& router);

private:
    HttpResponse run(const HttpRequest& request, const ChannelAccess& access);

    const Authenticator& m_authenticator;
    const CommunityRepository& m_community;
    UserRepository& m_users;
    MessageService& m_messages;
    SendPacing& m_pacing;
    RandomSource& m_random;
    const Clock& m_clock;
};
