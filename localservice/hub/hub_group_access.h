#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Who may join which hub group. The hub asks before every join and before relaying typing.
class HubGroupAccess {
public:
    virtual ~HubGroupAccess() = default;
    virtual bool mayJoinServer(const QString& userId, const QString& serverId) const = 0;
    virtual bool mayJoinChannel(const QString& userId, const QString& channelId) const = 0;
    virtual bool mayJoinConversation(const QString& userId, const QString& conversationId) const = 0;
};

// Grants only what was granted explicitly (by the test controls); refuses everything else.
// Stands in until servers, channels and conversations have members to check against.
class GrantedGroupAccess final : public HubGroupAccess {
public:
    enum class Kind { Server, Channel, Conversation };

    void grant(Kind kind, const QString& userId, const QString& id);

    bool mayJoinServer(const QString& userId, const QString& serverId) const override;
    bool mayJoinChannel(const QString& userId, const QString& channelId) const override;
    bool mayJoinConversation(const QString& userId, const QString& conversationId) const override;

private:
    bool granted(Kind kind, const QString& userId, const QString& id) const;

    QHash<QString, QSet<QString>> m_grants; // "kind:userId" -> ids
};
