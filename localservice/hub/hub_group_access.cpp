/*
 * Keeps explicit grants in one table and answers the three join checks from it, each with its own
 * kind.
 */
#include "hub/hub_group_access.h"

namespace {
// The kind is part of the key, so a server grant never opens a channel with the same id. A channel
// grant for user u7 is filed under "1:u7".
QString grantKey(GrantedGroupAccess::Kind kind, const QString& userId) {
    return QString::number(static_cast<int>(kind)) + QLatin1Char(':') + userId;
}
} // namespace

void GrantedGroupAccess::grant(Kind kind, const QString& userId, const QString& id) {
    m_grants[grantKey(kind, userId)].insert(id);
}

bool GrantedGroupAccess::granted(Kind kind, const QString& userId, const QString& id) const {
    return m_grants.value(grantKey(kind, userId)).contains(id);
}

bool GrantedGroupAccess::mayJoinServer(const QString& userId, const QString& serverId) const {
    return granted(Kind::Server, userId, serverId);
}

bool GrantedGroupAccess::mayJoinChannel(const QString& userId, const QString& channelId) const {
    return granted(Kind::Channel, userId, channelId);
}

bool GrantedGroupAccess::mayJoinConversation(const QString& userId, const QString& conversationId) const {
    return granted(Kind::Conversation, userId, conversationId);
}
