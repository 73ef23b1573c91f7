/*
 * Splits the question of joining a voice channel in two: voiceChannelAccess finds a channel the
 * user can view and checks its type, and voiceJoinRefusal then judges from that access whether the
 * user may enter it.
 */
#include "voice/voice_access.h"

namespace errors {
ApiError voiceChannelNotFound() {
    return notFound(QStringLiteral("voice.channel_not_found"),
                    QStringLiteral("The voice channel could not be found."));
}

ApiError voiceChannelTypeInvalid() {
    return ApiError{400,
                    QStringLiteral("voice.channel_type_invalid"),
                    QStringLiteral("The selected channel is not a voice channel."),
                    {}};
}

ApiError voiceJoinBlockedByTimeout() {
    return ApiError{403,
                    QStringLiteral("voice.join_blocked_by_timeout"),
                    QStringLiteral("You cannot join voice while you are timed out."),
                    {}};
}
} // namespace errors

Outcome<ChannelAccess> voiceChannelAccess(const CommunityRepository& community, const QString& channelId,
                                          const QString& userId) {
    std::optional<ChannelAccess> access = viewableChannel(community, channelId, userId);
    // Visibility is settled before the type, so a hidden text channel answers not found and its
    // type is not revealed.
    if (!access)
        return errors::voiceChannelNotFound();
    if (access->channel.type != QLatin1String("voice"))
        return errors::voiceChannelTypeInvalid();
    return std::move(*access);
}

std::optional<ApiError> voiceJoinRefusal(const CommunityRepository& community, const ChannelAccess& access,
                                         qint64 nowMs) {
    // The permission comes first: someone who lacks Connect and is timed out as well gets the
    // missing permission as the answer.
    if (!access.has(QStringLiteral("Connect")))
        return errors::missingPermission(QStringLiteral("Connect"));
    if (community.isTimedOut(access.channel.serverId, access.userId(), nowMs))
        return errors::voiceJoinBlockedByTimeout();
    return std::nullopt;
}
