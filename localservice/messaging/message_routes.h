/*
 * Declares the handler class that binds message endpoints to a router. Construct it with its
 * collaborators, then call registerRoutes; the handlers are private because requests reach them
 * through the router alone.
 */
#pragma once

#include "http/http_types.h"

// Forward declarations suffice, as these types appear here only as references; the .cpp includes
// the full definitions.
class Authenticator;
class Clock;
class CommunityRepository;
class MessageRepository;
class MessageService;
class ReadStateRepository;
class SendPacing;
class Router;
class StorageLinks;
struct AuthContext;
struct ChannelAccess;

// Channel history, sending, editing (with its revisions), deleting, reactions and read states.
class MessageRoutes {
public:
    MessageRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                  MessageRepository& messages, ReadStateRepository& readStates, MessageService& service,
                  SendPacing& pacing, const StorageLinks& links, const Clock& clock);

    // The registered handlers point back to this object, so it must outlive their use by the
    // router.
    void registerRoutes(Router& router);

private:
    HttpResponse history(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse context(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse post(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse edit(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse revisions(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse remove(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse react(const HttpRequest& request, const ChannelAccess& access, bool present);
    // Needs no request: channel and user both come from the access.
    HttpResponse readState(const ChannelAccess& access);
    HttpResponse acknowledge(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse serverReadStates(const HttpRequest& request, const AuthContext& caller);

    // The collaborators are borrowed, not owned, and must live at least as long as this object.
    const Authenticator& m_authenticator;
    const CommunityRepository& m_community;
    MessageRepository& m_messages;
    ReadStateRepository& m_readStates;
    MessageService& m_service;
    SendPacing& m_pacing;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
