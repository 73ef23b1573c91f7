/*
 * Decides who may join a hub group. Each check asks the explicit grants first and falls back to
 * the repositories, which may still be unset and then refuse.
 */
#include "community/community_group_access.h"

#include "community/community_repository.h"
#include "community/server_access.h"
#include "conversations/conversation_repository.h"

bool CommunityGroupAccess::mayJoinServer(const QString& userId, const QString& serverId) const {
    if (m_grants.mayJoinServer(userId, serverId))
        return true;
    return m_community && m_community->isMember(serverId, userId);
}

bool CommunityGroupAccess::mayJoinChannel(const QString& userId, const QString& channelId) const {
    if (m_grants.mayJoinChannel(userId, channelId))
        return true;
    if (!m_community)
        return false;
    // Channel access goes through its server: the row supplies the server id, serverAccess must
    // succeed for this user, and mayView then decides on the channel itself. An unknown channel is
    // refused.
    const std::optional<ChannelRow> channel = m_community->channel(channelId);
    if (!channel)
        return false;
    const Outcome<ServerAccess> access = serverAccess(*m_community, channel->serverId, userId);
    return access && access->mayView(*m_community, *channel);
}

bool CommunityGroupAccess::mayJoinConversation(const QString& userId, const QString& conversationId) const {
    if (m_grants.mayJoinConversation(userId, conversationId))
        return true;
    return m_conversations && m_conversations->isMember(conversationId, userId);
}
