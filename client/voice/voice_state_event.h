#pragma once

#include <QJsonObject>

namespace zephrin {

class VoiceStore;

// A hub voice-state event ({channelId or conversationId, userId, action, displayName,
// avatarUrl}): the room's roster follows it, and the session's live list too when it is the
// session's room. Someone already in the live list (the user's own echo among them) keeps his
// place and the flags the media room gave him; only his name and avatar are taken.
void applyVoiceStateEvent(VoiceStore& store, const QJsonObject& payload, bool conversation);

} // namespace zephrin
