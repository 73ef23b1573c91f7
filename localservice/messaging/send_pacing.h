#pragma once

#include "core/outcome.h"

#include <QHash>
#include <QList>
#include <QString>

class Clock;
struct ChannelAccess;

namespace errors {
ApiError rateLimited(int retryAfterSeconds);
ApiError slowModeRateLimited(int retryAfterSeconds);
} // namespace errors

// How often one user may send: a channel's slow mode (one send per so many seconds in that
// channel) and a burst limit across all channels. Messages and slash commands both count, and
// only the sends that went through. Kept in memory: a restart forgets it.
class SendPacing {
public:
    // A person typing never sends ten messages in ten seconds; a script does.
    static constexpr int kBurstCount = 10;
    static constexpr qint64 kBurstWindowMs = 10'000;
    // The longest slow mode that is remembered; longer ones act as this.
    static constexpr int kSlowModeMaxSeconds = 21'600;

    // `burstCount` 0: no burst limit (for test suites that send in bulk as one user).
    explicit SendPacing(const Clock& clock, int burstCount = kBurstCount);

    // Slow mode first, then the burst limit; both answer 429 with metadata.retryAfterSeconds.
    std::optional<ApiError> refusal(const ChannelAccess& access) const;
    void record(const ChannelAccess& access);

    // Whoever may manage the channel's messages or settings is not slowed down.
    static bool exemptFromSlowMode(const ChannelAccess& access);

private:
    void forgetExpired(qint64 nowMs);

    const Clock& m_clock;
    int m_burstCount;
    QHash<QString, QList<qint64>> m_recentSends; // user id → send times within the window, oldest first
    QHash<QString, qint64> m_lastInSlowChannel;  // "channel/user" → time of the last send there
};
