#pragma once

#include <QString>

class Database;

// demo's notifications, of every age from minutes to weeks:
// - unread: jonas.berg's and sofia.rossi's mentions in Zephrin Community #general (so #general
//   has a tag count of 2), elif-demir's mention in Design Studio #critique, sofia.rossi's reply
//   in Game Night #looking-for-group, kwame's 👋 on demo's message in #general, and a friend
//   request from hana.sato;
// - read: ayse.yilmaz's welcome mention and priya.nair's Moderator mention in #general.
// Each points at the seeded message it is about, and is left out when that message is not what
// it should be (a data folder whose messages an older version seeded).
bool seedDemoNotifications(Database& database, qint64 nowMs);

// Stable ids: a notification by its key ("general-mention-jonas", ...) and the friendship of
// hana.sato's request.
QString demoNotificationId(const QString& key);
QString demoFriendshipId();
