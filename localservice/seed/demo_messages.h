#pragma once

#include <QString>

class Database;

// Channel histories of the demo servers and demo's read positions in them. Deterministic (a
// fixed random seed, ids derived from positions) apart from times, which count back from
// `nowMs`. Channels that no longer exist are skipped, so older data folders can take it too.
//
// demo's unread counts: Zephrin Community #general 3 and #help 12, Game Night
// #looking-for-group 5, Open Source Lounge #releases 1, Design Studio #critique 3 (the messages
// since demo joined; the rest of its history is older than that). Everything else is read;
// #showcase and #rust stay empty.
bool seedDemoMessages(Database& database, qint64 nowMs);

// The id of the index-th message (from 0) seeded in a channel.
QString demoMessageId(const QString& serverName, const QString& channelName, int index);

// How many messages #general of Zephrin Community gets.
inline constexpr int kDemoGeneralMessageCount = 3000;
