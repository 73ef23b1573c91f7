/*
 * Declares the handlers that let a user read notifications and change notification preferences
 * over HTTP.
 */
#pragma once

#include "http/http_types.h"

class Announcer;
class Authenticator;
class Clock;
class CommunityRepository;
class NotificationRepository;
class NotificationService;
class NotificationSettingsRepository;
class Router;
struct AuthContext;
struct ChannelAccess;

// The caller's notifications and counts, marking them read, and the caller's notification
// preferences: level and mute per channel, mentions per server.
class NotificationRoutes {
public:
    // Most notifications one listing answers.
    static constexpr int kListLimit = 100;

    // Keeps references to all its arguments and owns none of them, so each must outlive this
    // object.
    NotificationRoutes(const Authenticator& authenticator, CommunityRepository& community,
                       NotificationRepository& notifications, NotificationSettingsRepository& settings,
                       NotificationService& service, Announcer& announcer, const Clock& clock);

    // The registered handlers hold a pointer to this object, which therefore has to stay alive and
    // in place for as long as the router may call them.
    void registerRoutes(Router& router);

private:
    HttpResponse list(const AuthContext& caller);
    HttpResponse markRead(const HttpRequest& request, const AuthContext& caller);
    // This and mute take a ChannelAccess instead of an AuthContext: user and channel are already
    // resolved when they run.
    HttpResponse setLevel(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse mute(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse setMentions(const HttpRequest& request, const AuthContext& caller);

    const Authenticator& m_authenticator;
    CommunityRepository& m_community;
    NotificationRepository& m_notifications;
    NotificationSettingsRepository& m_settings;
    NotificationService& m_service;
    Announcer& m_announcer;
    const Clock& m_clock;
};
