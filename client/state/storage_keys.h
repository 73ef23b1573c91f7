#pragma once

#include <QString>

// Every key the client keeps in LocalStorage or SessionStorage, with its owner. Keys that
// sign-out removes say so; the others outlive the signed-in user.
namespace zephrin::storage_keys {

// --- Local storage (survives restarts) ---

// Token store: the access token (a JWT). Kept in the OS keychain under this name, never in the
// local-storage file; blank counts as absent (signed out). Removed at sign-out.
inline const QString accessToken = QStringLiteral("accessToken");
// Token store: the refresh token, kept like the access token. Removed at sign-out.
inline const QString refreshToken = QStringLiteral("refreshToken");
// Auth store (written by the token store): JSON of the signed-in user record. Removed at sign-out.
inline const QString user = QStringLiteral("user");
// Presence preference: "online", "idle", "dnd" or "offline"; anything else or absent reads as
// "online". Removed at sign-out.
inline const QString presencePreference = QStringLiteral("presencePreference");
// Settings store: {"state": {...}, "version": 0}; absent means every default. Kept at sign-out.
inline const QString settings = QStringLiteral("zephrin-settings");
// Voice session: JSON array of {scope, roomId, userId} leaves still to send, oldest first; each
// goes out only with its own user's token (no userId: whoever is signed in). Kept at sign-out.
inline const QString voicePendingLeaves = QStringLiteral("zephrin.voice.pendingLeaves");

// Composer: JSON {userId, drafts: {channel id: encoded draft}} of the signed-in user's unsent
// drafts. Removed at an explicit sign-out; kept when a session ends on its own, for the same user.
inline const QString messageDrafts = QStringLiteral("zephrin.messaging.drafts");

// --- Session storage (survives a reload of the views, not a restart) ---

// Voice session: JSON {scope, roomId, serverId} of the room to rejoin after a reload. Removed at
// sign-out.
inline const QString voiceResume = QStringLiteral("zephrin.voice.resume");

} // namespace zephrin::storage_keys
