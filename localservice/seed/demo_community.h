#pragma once

#include <QString>

class Database;
class UserRepository;

// The demo workspace's servers: their roles, channels, rules, members and who sits in which
// voice channel, plus a crowd of member accounts; their messages come from seedDemoMessages.
// Expects the demo users to exist.
bool seedDemoCommunity(Database& database, UserRepository& users, const QString& passwordHash, qint64 nowMs);

// In Zephrin Community: Game Bot's /roll beside Dice Bot's, and #slow-lane (30 s slow mode) in
// Text Channels. Expects seedDemoCommunity to have run.
bool seedDemoBotsAndSlowMode(Database& database);

// Stable ids derived from names, so tests can address demo servers and channels.
QString demoServerId(const QString& name);
QString demoChannelId(const QString& serverName, const QString& channelName);
QString demoRoleId(const QString& serverName, const QString& roleName);
// A command by its name, or by "name@Bot Name" for a second bot's command of the same name.
QString demoCommandId(const QString& serverName, const QString& key);
