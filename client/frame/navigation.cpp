/*
 * Turns requests to go somewhere into changes on the shared community and workspace stores, and
 * derives what the server view shows from those stores. No result is cached here: shownChannel and
 * serverFocusTopic are worked out afresh on each read, so the signal wiring in the constructor is
 * what tells views to read again. Settings and server opening are handed on to the dialog and to a
 * callback.
 */
#include "frame/navigation.h"

#include "community/community_store.h"
#include "community/unread_store.h"
#include "frame/conversation_index.h"
#include "frame/settings_dialog.h"
#include "frame/workspace_store.h"
#include "notifications/channel_read_marker.h"

namespace zephrin {

using namespace Qt::StringLiterals;

Navigation::Navigation(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    CommunityStore& community = m_deps.community;
    connect(&community, &CommunityStore::activeServerIdChanged, this, &Navigation::shownChannelChanged);
    connect(&community, &CommunityStore::activeChannelIdChanged, this, &Navigation::shownChannelChanged);
    connect(&community, &CommunityStore::activeTextChannelIdChanged, this, &Navigation::shownChannelChanged);
    // Channel lists of other servers can change too; filtering by id spares views a needless
    // re-read, as both derived values depend on the active server.
    connect(&community, &CommunityStore::channelsChanged, this, [this](const QString& serverId) {
        if (serverId == m_deps.community.activeServerId())
            emit shownChannelChanged();
    });
}

QVariantMap Navigation::shownChannel() const {
    const CommunityStore& community = m_deps.community;
    const ChannelRecord* channel = community.channel(community.activeChannelId());
    // The fallback also covers an active id that no longer matches a stored channel, not just an
    // unset one.
    if (!channel)
        channel = community.channel(community.activeTextChannelId());
    if (!channel)
        return {};
    return {{u"id"_s, channel->id},
            {u"name"_s, channel->name},
            {u"type"_s, channel->isVoice() ? u"voice"_s : u"text"_s},
            {u"topic"_s, channel->topic}};
}

QString Navigation::serverFocusTopic() const {
    // Trimming is for the test alone: a topic of just spaces is skipped, while a chosen topic is
    // returned with its own spacing.
    for (const ChannelRecord& channel : m_deps.community.channels(m_deps.community.activeServerId())) {
        if (channel.isText() && !channel.topic.trimmed().isEmpty())
            return channel.topic;
    }
    return {};
}

// The focused screen share is cleared at the start of each move once screen sharing exists.

void Navigation::selectChannel(const QString& channelId) {
    const ChannelRecord* channel = m_deps.community.channel(channelId);
    if (!channel)
        return;
    if (channel->isVoice()) {
        // The active text channel is left as it was, so shownChannel can fall back to it once no
        // voice channel is active.
        m_deps.community.setActiveChannel(channelId);
        emit voiceJoinRequested(channelId);
        return;
    }
    m_deps.unread.clearCount(channelId);
    m_deps.readMarker.markChannelRead(channelId);
    m_deps.community.setActiveTextChannel(channelId);
    m_deps.community.setActiveChannel(channelId);
}

void Navigation::openHome() {
    WorkspaceStore& workspace = m_deps.workspace;
    workspace.setActiveWorkspace(WorkspaceStore::Friends);
    // A selected conversation or a draft contact is kept, so going home doesn't replace what the
    // user had open there.
    if (!workspace.selectedConversationId().isEmpty() || !workspace.selectedDirectContact().isEmpty())
        return;
    const QString newest = m_deps.conversations.mostRecentId();
    if (!newest.isEmpty())
        workspace.setSelectedConversationId(newest);
}

void Navigation::openDirectMessage(const QVariantMap& person) {
    WorkspaceStore& workspace = m_deps.workspace;
    workspace.setActiveWorkspace(WorkspaceStore::Friends);
    // The person's friend entry is asked first for the conversation once friends exist.
    const QString conversationId = person.value(u"directConversationId"_s).toString();
    if (!conversationId.isEmpty())
        workspace.setSelectedConversationId(conversationId);
    else
        workspace.setSelectedDirectContact(person);
}

void Navigation::openSettings(const QString& tab) {
    m_deps.settings.show(tab);
}

void Navigation::openServer(const QString& serverId) {
    // Calling an empty std::function throws, so without a callback the request does nothing.
    if (m_deps.openServer)
        m_deps.openServer(serverId);
}

} // namespace zephrin
