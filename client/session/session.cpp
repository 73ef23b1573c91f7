#include "session/session.h"

#include "core/logging.h"
#include "core/realtime.h"
#include "hub/hub_connection.h"
#include "hub/hub_events.h"
#include "net/api_client.h"
#include "net/auth_api.h"
#include "net/notification_api.h"
#include "net/server_api.h"
#include "net/session_hooks.h"
#include "net/token_store.h"

#include <QPointer>

namespace zephrin {

Session::Session(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_auth(new AuthStore(services.tokens, this))
    , m_toasts(new ToastStore(std::chrono::milliseconds(4000), this))
    , m_connection(new ConnectionStore(this))
    , m_hub(new RealtimeHub({services.endpoints, services.http, services.tokens, services.localStorage, *m_connection},
                            services.hubOptions, this))
    , m_api(new ApiClient(services.endpoints, services.http, services.tokens, services.hooks, this))
    , m_authApi(std::make_unique<AuthApi>(*m_api))
    , m_serverApi(std::make_unique<ServerApi>(*m_api))
    , m_community(new CommunityStore(this))
    , m_unread(new UnreadStore(this))
    , m_voice(new VoiceStore(this))
    , m_workspace(new WorkspaceStore(this))
    , m_communityLoader(new CommunityLoader({*m_serverApi, *m_community, *m_unread, *m_voice, *m_workspace,
                                             *m_hub, *m_hub, *m_toasts, services.i18n, *m_auth},
                                            this))
    , m_serverList(new ServerListModel(*m_community, this))
    , m_channelList(new ChannelListModel(*m_community, services.i18n, this))
    , m_memberList(new MemberListModel(*m_community, services.i18n, this))
    , m_notificationApi(std::make_unique<NotificationApi>(*m_api))
    , m_conversations(new ConversationIndex(this))
    , m_settingsDialog(new SettingsDialog(*m_community, this))
    , m_navigation(new Navigation({*m_community, *m_unread, *m_workspace, *m_conversations, *m_settingsDialog,
                                   *m_notificationApi,
                                   [loader = m_communityLoader](const QString& id) { loader->open(id); }},
                                  this))
    , m_quickSwitcher(new QuickSwitcher({*m_community, *m_workspace, *m_conversations, services.i18n}, this))
    , m_serverDock(new ServerDock(
          *m_community, *m_unread, [auth = m_auth] { return auth->userId(); }, this))
    , m_hubEvents(new HubEvents({*m_community, *m_communityLoader, *m_voice, *m_auth, *m_hub,
                                 [this] { signOut(); }},
                                this)) {
    // Every new connection hears every event before it starts.
    m_hub->addHandlerAttacher([events = QPointer(m_hubEvents)](HubConnection& connection) {
        for (const QString& name : HubEvents::eventNames()) {
            connection.on(name, [events, name](const QJsonArray& arguments) {
                if (events)
                    events->handle(name, arguments);
            });
        }
    });
    // The user's own entries show what the hub says about the user's presence.
    connect(m_hub, &RealtimeHub::ownPresenceShown, m_community, [this](const QString& status) {
        const QString userId = m_auth->userId();
        if (!userId.isEmpty())
            m_community->updateMemberStatus(userId, status);
    });
    // The switcher only makes a server active; joining its group and loading it happen here.
    connect(m_quickSwitcher, &QuickSwitcher::serverChosen, this, [this](const QString& serverId) {
        m_hub->joinServer(serverId);
        m_communityLoader->reloadServer(serverId);
    });
    m_auth->initFromStorage();
}

Session::~Session() = default;

SignInForm* Session::newSignInForm(QObject* parent) {
    return new SignInForm(*m_authApi, *m_auth, m_services.i18n, parent);
}

SessionList* Session::newSessionList(QObject* parent) {
    auto* list = new SessionList(*m_authApi, m_services.tokens, m_services.i18n, parent);
    connect(list, &SessionList::toastRequested, m_toasts, &ToastStore::push);
    return list;
}

QCoro::Task<> Session::signOut() {
    QPointer self(this);
    qCInfo(lcAuth) << "signing out";
    // The voice session is left here first, once voice exists.
    co_await m_services.hooks.stopRealtime();
    if (!self)
        co_return;
    m_services.tokens.clearSession();
    // Then the presence preference and the session's stores are reset in their fixed order;
    // the message, connection, friends and conversation stores join it as they are built.
    m_connection->reset();
    m_community->reset();
    m_unread->reset();
    m_voice->resetAll();
    m_workspace->reset();
    m_quickSwitcher->close();
    m_settingsDialog->close();
    m_auth->clear();
}

} // namespace zephrin
