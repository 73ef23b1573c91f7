#pragma once

#include "messaging/channel_access.h"

namespace errors {
ApiError voiceChannelNotFound();
ApiError voiceChannelTypeInvalid();
ApiError voiceJoinBlockedByTimeout();
} // namespace errors

// The caller's access to a voice channel it may view. No such channel, someone else's server or
// a hidden channel answer voice.channel_not_found; a text channel voice.channel_type_invalid.
Outcome<ChannelAccess> voiceChannelAccess(const CommunityRepository& community, const QString& channelId,
                                          const QString& userId);

// Why the caller may not join the voice channel (no Connect, or timed out); nullopt when they may.
std::optional<ApiError> voiceJoinRefusal(const CommunityRepository& community, const ChannelAccess& access,
                                         qint64 nowMs);
