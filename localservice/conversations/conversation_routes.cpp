/*
 * Serves two GET endpoints, the caller's conversation list and a single conversation by id. Both
 * handlers are wrapped by protect() and take the user id from the AuthContext, not from the
 * request, so the repository answers for that user.
 */
#include "conversations/conversation_routes.h"

#include "auth/authenticator.h"
#include "conversations/conversation_repository.h"
#include "http/router.h"

ConversationRoutes::ConversationRoutes(const Authenticator& authenticator,
                                       const ConversationRepository& conversations)
    : m_authenticator(authenticator)
    , m_conversations(conversations) {}

// The handlers capture `this`, so this object and the repository it refers to must outlive the
// router's use of them.
void ConversationRoutes::registerRoutes(Router& router) {
    router.add("GET", "/api/conversations",
               m_authenticator.protect([this](const HttpRequest&, const AuthContext& caller) {
                   return HttpResponse::json(m_conversations.summariesOf(caller.user.id));
               }));
    router.add("GET", "/api/conversations/{conversationId}",
               m_authenticator.protect([this](const HttpRequest& request, const AuthContext& caller) {
                   const std::optional<ConversationRow> conversation =
                       m_conversations.conversationOf(request.pathParam("conversationId"), caller.user.id);
                   if (!conversation)
                       return HttpResponse::error(errors::conversationNotFound());
                   return HttpResponse::json(m_conversations.summaryJson(*conversation));
               }));
}
