/*
 * Declares the server routes: registerRoutes is the way in, and the private handlers are reached
 * only through the router. Each handler receives the AuthContext of the signed-in caller. The
 * references are not owned, so the collaborators must outlive this object and its routes.
 */
#pragma once

#include "http/http_types.h"

class Announcer;
class Authenticator;
class CommunityRepository;
class Router;
class VoiceRooms;
struct AuthContext;

// A user's servers and what is inside them; renaming, deleting and leaving a server.
class ServerRoutes {
public:
    ServerRoutes(const Authenticator& authenticator, CommunityRepository& community, Announcer& announcer,
                 VoiceRooms& voiceRooms);

    void registerRoutes(Router& router);

private:
    HttpResponse list(const AuthContext& caller);
    HttpResponse rename(const HttpRequest& request, const AuthContext& caller);
    HttpResponse remove(const HttpRequest& request, const AuthContext& caller);
    HttpResponse leave(const HttpRequest& request, const AuthContext& caller);

    const Authenticator& m_authenticator;
    CommunityRepository& m_community;
    Announcer& m_announcer;
    VoiceRooms& m_voiceRooms;
};
