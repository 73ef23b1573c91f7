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

// Positions of seeded messages that later seed data points at.
struct DemoMessageMarks {
    // Zephrin Community #general
    static constexpr int kWelcomeMention = 200;                         // ayse.yilmaz mentions demo
    static constexpr int kRoleMention = 300;                            // priya.nair: @Moderator
    static constexpr int kDemoMentioned = 2990;                         // sofia.rossi mentions demo
    static constexpr int kLastRead = kDemoGeneralMessageCount - 4;      // demo's own, kwame waves
    static constexpr int kNewestMention = kDemoGeneralMessageCount - 3; // jonas.berg mentions demo
    // Design Studio #critique: elif-demir welcomes demo
    static constexpr int kCritiqueWelcome = 40;
    // Game Night #looking-for-group: sofia.rossi answers demo's message before it
    static constexpr int kLookingForGroupReply = 2;
};
