#pragma once

#include "core/flow_epoch.h"
#include "notifications/desktop_notice.h"

#include <QCoroTask>
#include <QObject>

namespace zephrin {

class ChannelMessageStore;
class CommunityLoader;
class CommunityStore;
class Navigation;
class WorkspaceStore;

// Leads to what a notification is about: its conversation, or its server and channel with the
// message shown highlighted. Entries of the centre open servers already listed; a desktop
// notification's click may name a server the list does not hold yet, so it reloads the list.
class NotificationOpener : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        CommunityStore& community;
        CommunityLoader& loader;
        WorkspaceStore& workspace;
        Navigation& navigation;
        ChannelMessageStore& messages;
    };

    explicit NotificationOpener(Dependencies deps, QObject* parent = nullptr);

    void openEntry(const NotificationTarget& target) { open(target, Origin::Centre); }
    void openFromDesktop(const NotificationTarget& target) { open(target, Origin::Desktop); }

    // Sign-out: an opening still awaiting the service stops.
    void endFlows() { m_epoch.end(); }

private:
    enum class Origin { Centre, Desktop };
    QCoro::Task<> open(NotificationTarget target, Origin origin);
    // The channel with `channelId` in the server, else its first text channel; empty when none.
    QString channelToOpen(const QString& serverId, const QString& channelId) const;
    void dropJump();

    Dependencies m_deps;
    FlowEpoch m_epoch;
};

} // namespace zephrin
