/*
 * Declares the observable store that readers query by server id and follow through its signals.
 * The server list is one ordered list, while categories, channels, members, roles and commands sit
 * in hashes keyed by server id, and the member directory has its own list plus a paging state.
 * Getters for those hashes return an empty or default value for an unknown server, so an empty
 * result does not prove that anything was loaded. The three active ids are kept separately from
 * the data and are not checked against it.
 */
#pragma once

#include "community/community_records.h"

#include <QHash>
#include <QObject>

namespace zephrin {

// Paging state of one server's directory. An unknown server reads as a null cursor with loading
// false, the same as a finished directory, so the cursor alone does not tell "not started" from
// "at the end".
struct MemberDirectoryState {
    QString nextCursor; // null at the end
    // Raised and lowered by setMemberDirectoryLoading, and also cleared whenever a page is set or
    // appended.
    bool loading = false;
};

// Everything the client knows about the user's communities. Actions replace whole lists, so
// a reader holding an earlier list keeps a consistent value; each change names the server it
// touched so list models can update only what moved.
class CommunityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeServerId READ activeServerId NOTIFY activeServerIdChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId NOTIFY activeChannelIdChanged)
    Q_PROPERTY(QString activeTextChannelId READ activeTextChannelId NOTIFY activeTextChannelIdChanged)
    Q_PROPERTY(int serverCount READ serverCount NOTIFY serversChanged)

public:
    explicit CommunityStore(QObject* parent = nullptr)
        : QObject(parent) {}

    // Returns a reference to the live list, so a reader that wants a stable value has to copy it.
    // The getters by server id below return values instead.
    const QList<ServerRecord>& servers() const { return m_servers; }
    int serverCount() const { return int(m_servers.size()); }
    // Null when the id is empty or unknown. The pointer is good only until the server list next
    // changes.
    const ServerRecord* server(const QString& serverId) const;
    const ServerRecord* activeServer() const { return server(m_activeServerId); }
    QString activeServerId() const { return m_activeServerId; }
    QString activeChannelId() const { return m_activeChannelId; }
    QString activeTextChannelId() const { return m_activeTextChannelId; }

    QList<CategoryRecord> categories(const QString& serverId) const { return m_categories.value(serverId); }
    QList<ChannelRecord> channels(const QString& serverId) const { return m_channels.value(serverId); }
    QList<MemberRecord> members(const QString& serverId) const { return m_members.value(serverId); }
    QList<MemberRecord> memberDirectory(const QString& serverId) const {
        return m_memberDirectory.value(serverId);
    }
    MemberDirectoryState memberDirectoryState(const QString& serverId) const {
        return m_memberDirectoryState.value(serverId);
    }
    QList<RoleRecord> roles(const QString& serverId) const { return m_roles.value(serverId); }
    QList<CommandRecord> commands(const QString& serverId) const { return m_commands.value(serverId); }
    // True also for a stored empty list, which members() cannot tell from one that was never set.
    // The directory does not count here.
    bool hasMembers(const QString& serverId) const { return m_members.contains(serverId); }
    const ChannelRecord* channel(const QString& channelId) const;
    // The first channel of type text in the stored order, or null.
    QString firstTextChannelId(const QString& serverId) const;

    void setServers(QList<ServerRecord> servers);
    void addServer(ServerRecord server);
    void updateServer(ServerRecord server);
    void removeServer(const QString& serverId);
    // Also resets both channel ids to the server's first text channel, so a specific channel has
    // to be chosen after this call.
    Q_INVOKABLE void setActiveServer(const QString& serverId);

    void setCategories(const QString& serverId, QList<CategoryRecord> categories);
    void setChannels(const QString& serverId, QList<ChannelRecord> channels);
    void setMembers(const QString& serverId, QList<MemberRecord> members);
    void setRoles(const QString& serverId, QList<RoleRecord> roles);
    void setCommands(const QString& serverId, QList<CommandRecord> commands);
    // Replaces the directory with this page, as for a first page; appendMemberDirectoryPage merges
    // later ones.
    void setMemberDirectoryPage(const QString& serverId, MemberDirectoryPage page);
    void appendMemberDirectoryPage(const QString& serverId, MemberDirectoryPage page);
    void setMemberDirectoryLoading(const QString& serverId, bool loading);

    void updateMemberRoles(const QString& serverId, const QString& userId, const QStringList& roleIds);
    void updateMemberMute(const QString& serverId, const QString& userId, bool isMuted);
    void updateMemberTextMute(const QString& serverId, const QString& userId, bool isTextMuted);
    void updateMemberTimeout(const QString& serverId, const QString& userId, const QString& timedOutUntil);
    void updateMemberMentionsEnabled(const QString& serverId, const QString& userId, bool enabled);
    // Takes no server id, since the status is applied in every server where the user is listed.
    void updateMemberStatus(const QString& userId, const QString& status);

    // Only the fields present are merged.
    struct ProfilePatch {
        // Changing this does not alter label() for a member with a nickname, because the nickname
        // goes first.
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        std::optional<QString> username;
    };
    void updateMemberProfile(const QString& userId, const ProfilePatch& patch);

    Q_INVOKABLE void setActiveChannel(const QString& channelId);
    // Leaves activeChannelId as it is, so the two ids can differ after setActiveServer made them
    // equal.
    Q_INVOKABLE void setActiveTextChannel(const QString& channelId);
    void reset();

signals:
    // After a server and everything loaded for it were dropped; `channelIds` were its channels.
    void serverRemoved(const QString& serverId, const QStringList& channelIds);
    // Fires for any replacement of the list, including an edit to one record, so serverCount may
    // be unchanged.
    void serversChanged();
    // The three selection signals fire only for ids that really changed, and after all three have
    // been stored.
    void activeServerIdChanged();
    void activeChannelIdChanged();
    void activeTextChannelIdChanged();
    void categoriesChanged(const QString& serverId);
    void channelsChanged(const QString& serverId);
    void membersChanged(const QString& serverId);
    void memberDirectoryChanged(const QString& serverId);
    void memberDirectoryStateChanged(const QString& serverId);
    void rolesChanged(const QString& serverId);
    void commandsChanged(const QString& serverId);

private:
    // Applies `change` to the user's entries in one server's member list and directory.
    template <typename Change>
    void changeMember(const QString& serverId, const QString& userId, Change change);
    // Servers that have an entry in the member list, the directory or both.
    QSet<QString> serversWithMembers() const;
    void setSelection(const QString& serverId, const QString& channelId, const QString& textChannelId);

    QList<ServerRecord> m_servers;
    QString m_activeServerId;
    QString m_activeChannelId;
    QString m_activeTextChannelId;
    QHash<QString, QList<CategoryRecord>> m_categories;
    QHash<QString, QList<ChannelRecord>> m_channels;
    // Separate from m_memberDirectory: the same user can have a record in each, and changeMember
    // keeps edits in step across both.
    QHash<QString, QList<MemberRecord>> m_members;
    QHash<QString, QList<MemberRecord>> m_memberDirectory;
    QHash<QString, MemberDirectoryState> m_memberDirectoryState;
    QHash<QString, QList<RoleRecord>> m_roles;
    QHash<QString, QList<CommandRecord>> m_commands;
};

} // namespace zephrin
