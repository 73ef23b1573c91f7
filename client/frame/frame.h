#pragma once

#include "frame/conversation_index.h"
#include "frame/navigation.h"
#include "frame/notification_opener.h"
#include "frame/quick_switcher.h"
#include "frame/server_dock.h"
#include "frame/settings_dialog.h"
#include "frame/toast_store.h"
#include "frame/workspace_store.h"

#include <QObject>

namespace zephrin {

class Account;
class Community;
class I18n;
class Messaging;
class Notifications;
class RealtimeGroups;

// The window's frame around the features: which workspace shows, navigation (and where a
// notification leads), the quick switcher, the server dock, the settings dialog and the toasts.
class Frame : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::WorkspaceStore* workspace READ workspace CONSTANT)
    Q_PROPERTY(zephrin::ToastStore* toasts READ toasts CONSTANT)
    Q_PROPERTY(zephrin::Navigation* navigation READ navigation CONSTANT)
    Q_PROPERTY(zephrin::QuickSwitcher* quickSwitcher READ quickSwitcher CONSTANT)
    Q_PROPERTY(zephrin::SettingsDialog* settingsDialog READ settingsDialog CONSTANT)
    Q_PROPERTY(zephrin::ServerDock* serverDock READ serverDock CONSTANT)

public:
    struct Dependencies {
        Account& account;
        Community& community;
        RealtimeGroups& groups;
        Notifications& notifications;
        Messaging& messaging;
        const I18n& i18n;
    };

    explicit Frame(Dependencies deps, QObject* parent = nullptr);

    WorkspaceStore* workspace() const { return m_workspace; }
    ToastStore* toasts() const { return m_toasts; }
    ConversationIndex* conversations() const { return m_conversations; }
    Navigation* navigation() const { return m_navigation; }
    QuickSwitcher* quickSwitcher() const { return m_quickSwitcher; }
    SettingsDialog* settingsDialog() const { return m_settingsDialog; }
    ServerDock* serverDock() const { return m_serverDock; }
    NotificationOpener* notificationOpener() const { return m_notificationOpener; }

    // Sign-out, first step: an opening still awaiting the service stops.
    void endFlows() { m_notificationOpener->endFlows(); }

    // Sign-out: back to the server workspace with every overlay closed.
    void reset();

private:
    WorkspaceStore* m_workspace;
    ToastStore* m_toasts;
    ConversationIndex* m_conversations;
    SettingsDialog* m_settingsDialog;
    Navigation* m_navigation;
    QuickSwitcher* m_quickSwitcher;
    ServerDock* m_serverDock;
    NotificationOpener* m_notificationOpener;
};

} // namespace zephrin
