/*
 * Walks a notification's target to the place it names, as a coroutine that may wait for the loader
 * twice: for the server list, then for the server itself. Each opening takes a ticket from the
 * shared epoch and checks it after every wait, so a superseded one stops before changing stores
 * further. The final step goes through Navigation.
 */
#include "frame/notification_opener.h"

#include "community/community_loader.h"
#include "community/community_store.h"
#include "frame/navigation.h"
#include "frame/workspace_store.h"
#include "messaging/channel_message_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

NotificationOpener::NotificationOpener(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(deps) {}

// The target is taken by value because a reference could dangle once the coroutine suspends and
// its caller returns.
QCoro::Task<> NotificationOpener::open(NotificationTarget target, Origin origin) {
    // A newer opening wins over one still waiting for the service.
    m_epoch.end();
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    WorkspaceStore& workspace = m_deps.workspace;
    // A conversation takes precedence: when its id is set, any server fields in the target are
    // ignored.
    if (!target.conversationId.isEmpty()) {
        // The conversation's summary is fetched here once conversations exist.
        workspace.setActiveWorkspace(WorkspaceStore::Friends);
        workspace.setSelectedDirectContact({});
        workspace.setSelectedConversationId(target.conversationId);
        co_return;
    }
    if (target.serverId.isEmpty())
        co_return;
    CommunityStore& community = m_deps.community;
    if (!community.server(target.serverId)) {
        if (origin == Origin::Centre)
            co_return;
        co_await m_deps.loader.loadServers();
        if (!ticket.current())
            co_return;
        if (!community.server(target.serverId))
            co_return;
    }
    // This must be read before the workspace changes below, or the first half of the test would
    // already hold.
    const bool alreadyShown = workspace.activeWorkspace() == WorkspaceStore::Server &&
                              community.activeServerId() == target.serverId;
    workspace.setActiveWorkspace(WorkspaceStore::Server);
    // A desktop click loads the server even when it is already shown; a centre entry skips that.
    if (origin == Origin::Desktop || !alreadyShown) {
        const bool opened = co_await m_deps.loader.openServer(target.serverId);
        if (!ticket.current())
            co_return;
        if (!opened) {
            dropJump();
            co_return;
        }
    }
    const QString channelId = channelToOpen(target.serverId, target.channelId);
    if (channelId.isEmpty()) {
        dropJump();
        co_return;
    }
    // If channelToOpen fell back to another channel, the message isn't in it, so no jump is
    // queued.
    if (!target.messageId.isEmpty() && channelId == target.channelId)
        m_deps.messages.queueJumpTarget({target.serverId, channelId, target.messageId, u"notification"_s});
    // Through the channel list's own path, so the channel is read and its entries with it.
    m_deps.navigation.selectChannel(channelId);
}

QString NotificationOpener::channelToOpen(const QString& serverId, const QString& channelId) const {
    for (const ChannelRecord& channel : m_deps.community.channels(serverId)) {
        if (channel.id == channelId)
            return channel.id;
    }
    return m_deps.community.firstTextChannelId(serverId);
}

void NotificationOpener::dropJump() {
    m_deps.messages.clearPendingJumpTarget();
    m_deps.messages.setJumpLoading(false);
}

} // namespace zephrin
