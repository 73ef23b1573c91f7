#pragma once

#include "community/permission_calculator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class Database;

struct ServerRow {
    QString id;
    QString name;
    QString ownerId;
    QString iconUrl;
    QString backgroundUrl;
    QString vanityCode;
    qint64 createdAtMs = 0;
};

struct ChannelRow {
    QString id;
    QString serverId;
    QString categoryId;
    QString name;
    QString type;
    QString topic;
    int position = 0;
    int slowmodeSeconds = 0;
};

// What mentioning a role needs to know about it.
struct RoleRow {
    QString id;
    QString serverId;
    QString name;
    bool mentionable = false;
    bool isDefault = false;
};

// A slash command of a server and the bot that answers it.
struct CommandRow {
    struct Option {
        QString name;
        bool required = false;
    };
    QString id;
    QString serverId;
    QString name; // lower case, without "/"
    QString description;
    QString botDisplayName;
    QString botAvatarUrl;
    QList<Option> options; // in the order their values are typed

    QJsonObject toJson() const;
};

// A member directory page: members after the cursor, and the cursor of the next page.
struct DirectoryPage {
    QJsonArray members;
    QString nextCursor;
};

// Servers and everything inside them, as stored. Records leave as the JSON clients read.
class CommunityRepository {
public:
    explicit CommunityRepository(Database& database);

    // The user's servers, in the order they joined them.
    QList<ServerRow> serversOf(const QString& userId) const;
    std::optional<ServerRow> server(const QString& serverId) const;
    bool isMember(const QString& serverId, const QString& userId) const;
    int memberCount(const QString& serverId) const;
    // Text-muted, or timed out beyond `nowMs`.
    bool isSilenced(const QString& serverId, const QString& userId, qint64 nowMs) const;
    // Timed out beyond `nowMs`; a text mute does not count.
    bool isTimedOut(const QString& serverId, const QString& userId, qint64 nowMs) const;
    // The position of the member's top role; 0 with only the default role.
    int memberRank(const QString& serverId, const QString& userId) const;
    QStringList memberIds(const QString& serverId) const;
    // Every server the user shares with someone, for announcing presence and profile changes.
    QStringList serverIdsOf(const QString& userId) const;

    QList<permissions::RoleGrant> roleGrants(const QString& serverId) const;
    std::optional<RoleRow> role(const QString& roleId) const;
    // Members who hold the role (the default role is held implicitly and lists nobody).
    QStringList roleMemberIds(const QString& roleId) const;
    QSet<QString> memberRoleIds(const QString& serverId, const QString& userId) const;
    // Rules of one scope ("channel" or "category").
    QList<permissions::Rule> rules(const QString& scopeType, const QString& scopeId) const;
    QList<ChannelRow> channels(const QString& serverId) const;
    std::optional<ChannelRow> channel(const QString& channelId) const;

    QJsonArray rolesJson(const QString& serverId) const;
    QJsonArray categoriesJson(const QString& serverId) const;
    QJsonArray membersJson(const QString& serverId) const;
    // `cursor` empty for the first page; nullopt when the cursor cannot be read.
    std::optional<DirectoryPage> directoryPage(const QString& serverId, const QString& cursor,
                                               int limit) const;
    // By name, then by bot: commands of the same name from several bots stay together.
    QList<CommandRow> commands(const QString& serverId) const;
    std::optional<CommandRow> command(const QString& commandId) const;
    // What the member is called in the server: nickname, else display name; empty for a non-member.
    QString memberName(const QString& serverId, const QString& userId) const;
    // The member's own choice to hear about mentions in the server; false for a non-member.
    bool mentionsEnabled(const QString& serverId, const QString& userId) const;
    bool setMentionsEnabled(const QString& serverId, const QString& userId, bool enabled);

    bool renameServer(const QString& serverId, const QString& name);
    bool deleteServer(const QString& serverId);
    bool removeMember(const QString& serverId, const QString& userId);

private:
    QJsonObject memberJson(const class QSqlQuery& query) const;

    Database& m_database;
};
