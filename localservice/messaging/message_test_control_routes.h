#pragma once

#include "http/http_types.h"

class Clock;
class CommunityRepository;
class MessageRepository;
class MessageService;
class Router;
class StorageLinks;
class UserRepository;

// /api/_test/channels/...: messages for end-to-end tests, written as any user and without the
// permission checks. Registered only with --test-controls.
class MessageTestControlRoutes {
public:
    MessageTestControlRoutes(const CommunityRepository& community, MessageRepository& messages,
                             MessageService& service, const UserRepository& users, const StorageLinks& links,
                             const Clock& clock);

    void registerRoutes(Router& router);

private:
    HttpResponse fill(const HttpRequest& request);
    HttpResponse post(const HttpRequest& request);

    const CommunityRepository& m_community;
    MessageRepository& m_messages;
    MessageService& m_service;
    const UserRepository& m_users;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
