#pragma once

#include "http/http_types.h"

class Authenticator;
class ConversationRepository;
class Router;

// The caller's conversations, read only: their summaries and members.
class ConversationRoutes {
public:
    ConversationRoutes(const Authenticator& authenticator, const ConversationRepository& conversations);

    void registerRoutes(Router& router);

private:
    const Authenticator& m_authenticator;
    const ConversationRepository& m_conversations;
};
