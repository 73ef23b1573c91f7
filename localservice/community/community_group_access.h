#pragma once

#include "hub/hub_group_access.h"

class CommunityRepository;
class ConversationRepository;

// Hub groups follow membership: a server's group for its members, a channel's for those who
// may view it, a conversation's for its members. Test grants still open groups the tests name
// explicitly.
class CommunityGroupAccess final : public HubGroupAccess {
public:
    explicit CommunityGroupAccess(const GrantedGroupAccess& grants)
        : m_grants(grants) {}

    // The repository exists once storage is open; until then only grants count.
    void useCommunity(const CommunityRepository& community) { m_community = &community; }
    void useConversations(const ConversationRepository& conversations) { m_conversations = &conversations; }

    bool mayJoinServer(const QString& userId, const QString& serverId) const override;
    bool mayJoinChannel(const QString& userId, const QString& channelId) const override;
    bool mayJoinConversation(const QString& userId, const QString& conversationId) const override;

private:
    const GrantedGroupAccess& m_grants;
    const CommunityRepository* m_community = nullptr;
    const ConversationRepository* m_conversations = nullptr;
};
