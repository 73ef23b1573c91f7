#include "frame/frame.h"

#include "account/account.h"
#include "community/community.h"
#include "core/realtime.h"
#include "messaging/messaging.h"
#include "notifications/notifications.h"

namespace zephrin {

Frame::Frame(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_workspace(new WorkspaceStore(this))
    , m_toasts(new ToastStore(std::chrono::milliseconds(4000), this))
    , m_conversations(new ConversationIndex(this))
    , m_settingsDialog(new SettingsDialog(*deps.community.store(), this))
    , m_navigation(
          new Navigation({*deps.community.store(), *deps.community.unread(), *m_workspace, *m_conversations,
                          *m_settingsDialog, deps.notifications,
                          [loader = deps.community.loader()](const QString& id) { loader->open(id); }},
                         this))
    , m_quickSwitcher(
          new QuickSwitcher({*deps.community.store(), *m_workspace, *m_conversations, deps.i18n}, this))
    , m_serverDock(new ServerDock(
          *deps.community.store(), *deps.community.unread(),
          [auth = deps.account.auth()] { return auth->userId(); }, this))
    , m_notificationOpener(new NotificationOpener(
          {*deps.community.store(), *deps.community.loader(), *m_workspace, *m_navigation,
           *deps.messaging.channelMessages()},
          this)) {
    CommunityLoader* loader = deps.community.loader();
    connect(loader, &CommunityLoader::serverOpening, m_workspace,
            [workspace = m_workspace] { workspace->setActiveWorkspace(WorkspaceStore::Server); });
    connect(loader, &CommunityLoader::errorToastRequested, m_toasts, &ToastStore::error);
    connect(&deps.account, &Account::toastRequested, m_toasts, &ToastStore::push);
    // The switcher only makes a server active; joining its group and loading it happen here.
    connect(m_quickSwitcher, &QuickSwitcher::serverChosen, loader,
            [loader, &groups = deps.groups](const QString& serverId) {
                groups.joinServer(serverId);
                loader->reloadServer(serverId);
            });
    NotificationCenterStore* center = deps.notifications.center();
    connect(center, &NotificationCenterStore::unreadCountChanged, m_serverDock,
            [dock = m_serverDock, center] { dock->setNotificationUnreadCount(center->unreadCount()); });
    connect(&deps.notifications, &Notifications::openRequested, m_notificationOpener,
            &NotificationOpener::openEntry);
    connect(deps.notifications.desktop(), &DesktopNotifier::targetClicked, m_notificationOpener,
            &NotificationOpener::openFromDesktop);
}

void Frame::reset() {
    m_workspace->reset();
    m_quickSwitcher->close();
    m_settingsDialog->close();
}

} // namespace zephrin
