#pragma once

#include "http/http_types.h"

class Authenticator;
class Clock;
class CommunityRepository;
class MessageService;
class Router;
class StorageLinks;
class UploadForms;
struct ChannelAccess;

// The two message endpoints around stored files: an upload form before sending, and a
// short-lived link to read a sent file.
class AttachmentRoutes {
public:
    static constexpr qint64 kAccessLifetimeSeconds = 5 * 60;

    AttachmentRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                     MessageService& service, UploadForms& forms, const StorageLinks& links,
                     const Clock& clock);

    void registerRoutes(Router& router);

private:
    HttpResponse uploadSession(const HttpRequest& request, const ChannelAccess& access);
    HttpResponse accessUrl(const HttpRequest& request, const ChannelAccess& access);

    const Authenticator& m_authenticator;
    const CommunityRepository& m_community;
    MessageService& m_service;
    UploadForms& m_forms;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
