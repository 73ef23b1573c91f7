#pragma once

#include "account/account.h"
#include "community/community.h"
#include "frame/frame.h"
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "links/external_links.h"
#include "messaging/messaging.h"
#include "notifications/notifications.h"
#include "voice/voice.h"

#include <QCoroTask>
#include <QObject>

namespace zephrin {

class ApiClient;
class HttpTransport;
class I18n;
class LocalStorage;
class SessionStorage;
class SessionHooks;
class TokenStore;
struct Endpoints;

// Everything that lives from one start of the views to the next: the features and the services
// they share. A reload throws the whole object away; a sign-out empties its stores.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::Account* account READ account CONSTANT)
    Q_PROPERTY(zephrin::Community* community READ community CONSTANT)
    Q_PROPERTY(zephrin::Messaging* messaging READ messaging CONSTANT)
    Q_PROPERTY(zephrin::Notifications* notifications READ notifications CONSTANT)
    Q_PROPERTY(zephrin::ExternalLinks* links READ links CONSTANT)
    Q_PROPERTY(zephrin::Voice* voice READ voice CONSTANT)
    Q_PROPERTY(zephrin::Frame* frame READ frame CONSTANT)
    Q_PROPERTY(zephrin::ConnectionStore* connection READ connection CONSTANT)
    Q_PROPERTY(zephrin::RealtimeHub* hub READ hub CONSTANT)

public:
    struct Services {
        const Endpoints& endpoints;
        HttpTransport& http;
        TokenStore& tokens;
        SessionHooks& hooks;
        const I18n& i18n;
        LocalStorage& localStorage;
        SessionStorage& sessionStorage;
        RealtimeHubOptions hubOptions = {};
        // Timers of the message timeline (the jump highlight); tests drive them.
        ChannelTimeline::Schedule messageTimers = {};
        // The native host, for what only it can do (open a link in the browser); none in tests.
        Shell* shell = nullptr;
        // The media rooms of voice; none when the build has no media client.
        RoomClientFactory roomFactory = {};
    };

    explicit Session(Services services, QObject* parent = nullptr);
    ~Session() override;

    ApiClient* api() const { return m_api; }
    ConnectionStore* connection() const { return m_connection; }
    // The real-time connection; the main page starts it with startSignalR.
    RealtimeHub* hub() const { return m_hub; }
    Account* account() const { return m_account; }
    Community* community() const { return m_community; }
    Notifications* notifications() const { return m_notifications; }
    Messaging* messaging() const { return m_messaging; }
    ExternalLinks* links() const { return m_links; }
    Voice* voice() const { return m_voice; }
    Frame* frame() const { return m_frame; }

    Q_INVOKABLE void logout() { signOut(true); }
    // Sign-out with the tear-down, each step awaited before the next; `explicitly` when the user
    // chose it (their stored drafts go too).
    QCoro::Task<> signOut(bool explicitly = true);

private:
    // Joins from the channel list, the voice toasts, and the rejoin at the page's start.
    void wireVoice();

    Services m_services;
    ApiClient* m_api;
    ConnectionStore* m_connection;
    RealtimeHub* m_hub;
    Account* m_account;
    Community* m_community;
    Messaging* m_messaging;
    Notifications* m_notifications;
    ExternalLinks* m_links;
    Voice* m_voice;
    Frame* m_frame;
};

} // namespace zephrin
