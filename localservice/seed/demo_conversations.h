#pragma once

#include <QString>

class Database;

// demo's conversations: a direct one with ayse.yilmaz, and the group "Release crew" that demo
// owns, with jonas.berg, priya.nair and mateo. Their calls start empty.
bool seedDemoConversations(Database& database, qint64 nowMs);

// Stable ids: "direct" and "group".
QString demoConversationId(const QString& key);
