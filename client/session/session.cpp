/*
 * Assembles one session's features on top of the services it borrows, wires them together and
 * takes them down at sign-out. The API client, connection state and hub come first, since the
 * features are built on them. Several features report outcomes by signal, and those are connected
 * here to the frame's toasts. signOut() works in phases that depend on their order: end pending
 * flows, leave voice, stop the hub, clear the tokens, then reset the stores.
 */
#include "session/session.h"

#include "core/logging.h"
#include "i18n/i18n.h"
#include "net/api_client.h"
#include "net/session_hooks.h"
#include "net/token_store.h"

#include <QPointer>
#include <algorithm>

namespace zephrin {

// Many of these initialisers dereference members set earlier in the list, so the declaration order
// in the class must agree with it. The frame takes account, community, hub, notifications and
// messaging, and so comes after them.
Session::Session(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_api(new ApiClient(services.endpoints, services.http, services.tokens, services.hooks, this))
    , m_connection(new ConnectionStore(this))
    , m_hub(new RealtimeHub(
          {services.endpoints, services.http, services.tokens, services.localStorage, *m_connection},
          services.hubOptions, this))
    , m_account(new Account({*m_api, services.tokens, services.i18n, m_hub->events()}, this))
    , m_community(
          new Community({*m_api, *m_hub, *m_hub, m_hub->events(), services.i18n, *m_account->auth()}, this))
    , m_messaging(new Messaging({*m_api, *m_hub, *m_connection, m_hub->events(), *m_community,
                                 *m_account->auth(), services.i18n, services.localStorage,
                                 [hub = m_hub](const QString& channelId) { hub->sendTyping(channelId); },
                                 services.shell, services.messageTimers},
                                this))
    , m_notifications(new Notifications(
          {{*m_api, services.endpoints, services.http, services.tokens},
           m_hub->events(),
           *m_community->store(),
           *m_account->auth(),
           services.i18n,
           services.shell,
           // Whether the window is in front, as the views report it to the timeline.
           [timeline = m_messaging->timeline()] { return timeline->windowInFront(); }},
          this))
    , m_links(new ExternalLinks(services.shell, this))
    , m_voice(new Voice({*m_api, *m_community->store(), *m_community->loader(), *m_community->events(),
                         m_hub->events(), *m_account->auth(), services.i18n, services.localStorage,
                         services.sessionStorage, services.roomFactory},
                        this))
    , m_frame(new Frame({*m_account, *m_community, *m_hub, *m_notifications, *m_messaging, services.i18n}, this)) {
    // A notification about the conversation on screen is seen as it arrives.
    m_notifications->setActiveConversation([workspace = m_frame->workspace()] {
        // A conversation can stay selected while another workspace is shown. It then counts as not
        // open, and the empty id matches no notification.
        return workspace->activeWorkspace() == WorkspaceStore::Friends ? workspace->selectedConversationId()
                                                                       : QString();
    });
    m_community->loader()->addMainPageCompanion(
        [notifications = m_notifications] { return notifications->loadCenter(); });
    // Connects voice to the frame's navigation and toasts, so it has to wait until the features
    // exist.
    wireVoice();
    // The service ended the session: the user did not choose to leave, so their drafts stay.
    connect(m_account, &Account::signOutRequested, this, [this] { signOut(false); });
    Composer* composer = m_messaging->composer();
    connect(composer, &Composer::sendFailed, m_frame->toasts(), &ToastStore::error);
    connect(composer, &Composer::notice, m_frame->toasts(), &ToastStore::info);
    connect(composer->attachments(), &PendingAttachmentList::refused, m_frame->toasts(), &ToastStore::error);
    AttachmentAccess* attachments = m_messaging->attachments();
    connect(attachments, &AttachmentAccess::saved, m_frame->toasts(), &ToastStore::success);
    connect(attachments, &AttachmentAccess::saveFailed, m_frame->toasts(), &ToastStore::error);
    connect(m_messaging->editing(), &MessageEditing::failed, m_frame->toasts(), &ToastStore::error);
    NotificationPreferences* preferences = m_notifications->preferences();
    connect(preferences, &NotificationPreferences::succeeded, m_frame->toasts(), &ToastStore::success);
    connect(preferences, &NotificationPreferences::failed, m_frame->toasts(), &ToastStore::error);
    // The text is translated when the failure happens, so it follows the locale of that moment.
    // With the toast store as context, the connection ends when that store is destroyed.
    connect(m_links, &ExternalLinks::openFailed, m_frame->toasts(), [this] {
        m_frame->toasts()->error(m_services.i18n.translate(QStringLiteral("externalLink.error.openFailed")));
    });
    // The user's own entries show what the hub says about the user's presence.
    connect(m_hub, &RealtimeHub::ownPresenceShown, m_community, [this](const QString& status) {
        const QString userId = m_account->auth()->userId();
        // With nobody signed in there is no member to give the status to.
        if (!userId.isEmpty())
            m_community->store()->updateMemberStatus(userId, status);
    });
}

Session::~Session() = default;

void Session::wireVoice() {
    Navigation* navigation = m_frame->navigation();
    connect(navigation, &Navigation::voiceJoinRequested, m_voice, &Voice::joinChannel);
    connect(m_voice, &Voice::toastRequested, m_frame->toasts(), &ToastStore::push);
    // The callbacks let voice bring back the place of an interrupted session without holding the
    // navigation or the frame itself. They keep copies of the pointers because the resume is a
    // task that can still be running after this lambda has returned, when references to its locals
    // would dangle.
    m_community->loader()->setVoiceResume([this, navigation]() -> QCoro::Task<bool> {
        return m_voice->resumeInterruptedSession(
            {.openServer = [loader = m_community->loader()](QString serverId) { return loader->openServer(serverId); },
             .selectChannel = [navigation](const QString& channelId) { navigation->selectChannel(channelId); },
             .openConversation = [workspace = m_frame->workspace(),
                                  conversations = m_frame->conversations()](const QString& conversationId) {
                 const auto& listed = conversations->conversations();
                 // A conversation that is no longer listed can't be opened; false is returned
                 // before any selection changes.
                 if (std::none_of(listed.begin(), listed.end(),
                                  [&](const ConversationSummary& c) { return c.id == conversationId; }))
                     return false;
                 workspace->setActiveWorkspace(WorkspaceStore::Friends);
                 // The contact is cleared so that the conversation set next is the one selection.
                 workspace->setSelectedDirectContact({});
                 workspace->setSelectedConversationId(conversationId);
                 return true;
             }});
    });
}

// The flag goes to messaging's reset alone; the rest of the teardown is the same whoever ended the
// session.
QCoro::Task<> Session::signOut(bool explicitly) {
    // The session can be destroyed during either wait, for instance by a view reload, so this is
    // checked after each one before a member is touched again.
    QPointer self(this);
    qCInfo(lcAuth) << "signing out";
    // Answers still on their way belong to the ending session.
    m_community->endFlows();
    m_messaging->endFlows();
    m_notifications->endFlows();
    m_frame->endFlows();
    // Left while the hub and the tokens are still there, so the others see the user go.
    co_await m_voice->leaveForSignOut();
    if (!self)
        co_return;
    // The hook leads back to this session's hub when App supplies it. The hub is stopped while the
    // tokens still exist; clearing them first would leave it running for a session that has lost
    // its credentials.
    co_await m_services.hooks.stopRealtime();
    if (!self)
        co_return;
    m_services.tokens.clearSession();
    // Then the presence preference and each feature's stores are reset in their fixed order;
    // friends and conversations join it as they are built.
    m_connection->reset();
    m_community->reset();
    m_notifications->reset();
    m_messaging->reset(explicitly);
    m_links->reset();
    m_voice->reset();
    m_frame->reset();
    // Cleared last, so code that runs during the resets above can still read the user id.
    m_account->auth()->clear();
}

} // namespace zephrin
