#pragma once

#include "frame/conversation_index.h"
#include "frame/navigation.h"
#include "frame/quick_switcher.h"
#include "frame/server_dock.h"
#include "frame/settings_dialog.h"
#include "frame/toast_store.h"
#include "frame/workspace_store.h"
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "net/auth_store.h"
#include "net/session_list.h"
#include "net/sign_in_form.h"
#include "state/community_loader.h"
#include "state/community_models.h"
#include "state/community_store.h"
#include "state/unread_store.h"
#include "voice/voice_store.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

namespace zephrin {

class ApiClient;
class AuthApi;
class HttpTransport;
class I18n;
class NotificationApi;
class HubEvents;
class ServerApi;
class LocalStorage;
class SessionHooks;
class TokenStore;
struct Endpoints;

// Everything that lives from one start of the views to the next: the stores and the services
// over them. A reload throws the whole object away; a sign-out empties its stores.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::AuthStore* auth READ auth CONSTANT)
    Q_PROPERTY(zephrin::ToastStore* toasts READ toasts CONSTANT)
    Q_PROPERTY(zephrin::CommunityStore* community READ community CONSTANT)
    Q_PROPERTY(zephrin::CommunityLoader* communityLoader READ communityLoader CONSTANT)
    Q_PROPERTY(zephrin::UnreadStore* unread READ unread CONSTANT)
    Q_PROPERTY(zephrin::VoiceStore* voice READ voice CONSTANT)
    Q_PROPERTY(zephrin::WorkspaceStore* workspace READ workspace CONSTANT)
    Q_PROPERTY(zephrin::ServerListModel* serverList READ serverList CONSTANT)
    Q_PROPERTY(zephrin::ChannelListModel* channelList READ channelList CONSTANT)
    Q_PROPERTY(zephrin::MemberListModel* memberList READ memberList CONSTANT)
    Q_PROPERTY(zephrin::Navigation* navigation READ navigation CONSTANT)
    Q_PROPERTY(zephrin::QuickSwitcher* quickSwitcher READ quickSwitcher CONSTANT)
    Q_PROPERTY(zephrin::SettingsDialog* settingsDialog READ settingsDialog CONSTANT)
    Q_PROPERTY(zephrin::ServerDock* serverDock READ serverDock CONSTANT)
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
        RealtimeHubOptions hubOptions = {};
    };

    explicit Session(Services services, QObject* parent = nullptr);
    ~Session() override;

    AuthStore* auth() const { return m_auth; }
    ToastStore* toasts() const { return m_toasts; }
    ConnectionStore* connection() const { return m_connection; }
    // The real-time connection; the main page starts it with startSignalR.
    RealtimeHub* hub() const { return m_hub; }
    ApiClient* api() const { return m_api; }
    AuthApi& authApi() const { return *m_authApi; }
    ServerApi& serverApi() const { return *m_serverApi; }
    CommunityStore* community() const { return m_community; }
    CommunityLoader* communityLoader() const { return m_communityLoader; }
    UnreadStore* unread() const { return m_unread; }
    VoiceStore* voice() const { return m_voice; }
    WorkspaceStore* workspace() const { return m_workspace; }
    ServerListModel* serverList() const { return m_serverList; }
    ChannelListModel* channelList() const { return m_channelList; }
    MemberListModel* memberList() const { return m_memberList; }
    ConversationIndex* conversations() const { return m_conversations; }
    Navigation* navigation() const { return m_navigation; }
    QuickSwitcher* quickSwitcher() const { return m_quickSwitcher; }
    SettingsDialog* settingsDialog() const { return m_settingsDialog; }
    ServerDock* serverDock() const { return m_serverDock; }

    // Page-scoped state for the views; each dies with `parent`.
    Q_INVOKABLE zephrin::SignInForm* newSignInForm(QObject* parent);
    Q_INVOKABLE zephrin::SessionList* newSessionList(QObject* parent);

    Q_INVOKABLE void logout() { signOut(); }
    // Sign-out with the tear-down, each step awaited before the next.
    QCoro::Task<> signOut();

private:
    Services m_services;
    AuthStore* m_auth;
    ToastStore* m_toasts;
    ConnectionStore* m_connection;
    RealtimeHub* m_hub;
    ApiClient* m_api;
    std::unique_ptr<AuthApi> m_authApi;
    std::unique_ptr<ServerApi> m_serverApi;
    CommunityStore* m_community;
    UnreadStore* m_unread;
    VoiceStore* m_voice;
    WorkspaceStore* m_workspace;
    CommunityLoader* m_communityLoader;
    ServerListModel* m_serverList;
    ChannelListModel* m_channelList;
    MemberListModel* m_memberList;
    std::unique_ptr<NotificationApi> m_notificationApi;
    ConversationIndex* m_conversations;
    SettingsDialog* m_settingsDialog;
    Navigation* m_navigation;
    QuickSwitcher* m_quickSwitcher;
    ServerDock* m_serverDock;
    HubEvents* m_hubEvents;
};

} // namespace zephrin
