/*
 * Decides whether a user may send now, and how long to wait if not, from two in-memory tables of
 * send times. refusal only reads them; record writes them and belongs after a send that went
 * through, so refused attempts do not lengthen the wait. Once the tables have grown, record also
 * prunes them, dropping only entries that refusal would already ignore.
 */
#include "messaging/send_pacing.h"

#include "core/clock.h"
#include "messaging/channel_access.h"

namespace errors {
ApiError rateLimited(int retryAfterSeconds) {
    return ApiError{
        429,
        "messages.rate_limited",
        QStringLiteral("You are sending messages too fast. Try again in %1 seconds.").arg(retryAfterSeconds),
        {{"retryAfterSeconds", retryAfterSeconds}}};
}

ApiError slowModeRateLimited(int retryAfterSeconds) {
    return ApiError{429,
                    "messages.slowmode_rate_limited",
                    QStringLiteral("Slowmode is on. Try again in %1 seconds.").arg(retryAfterSeconds),
                    {{"retryAfterSeconds", retryAfterSeconds}}};
}
} // namespace errors

namespace {
// Rounded up, and never 0: "try again in 0 seconds" would invite an immediate refusal.
int wholeSecondsUntil(qint64 untilMs, qint64 nowMs) {
    // 1 ms and 1000 ms both give 1 second, 1001 ms gives 2.
    return int(qMax<qint64>(1, (untilMs - nowMs + 999) / 1000));
}

// Slow mode is counted per channel and user, so a send in one channel does not delay the next in
// another.
QString slowModeKey(const ChannelAccess& access) {
    return access.channel.id + u'/' + access.userId();
}

// Pruning runs only once the tables have grown this much.
constexpr qsizetype kPruneThreshold = 1024;
} // namespace

SendPacing::SendPacing(const Clock& clock, int burstCount)
    : m_clock(clock)
    , m_burstCount(burstCount) {}

bool SendPacing::exemptFromSlowMode(const ChannelAccess& access) {
    return access.has(QStringLiteral("ManageMessages")) || access.has(QStringLiteral("EditChannels"));
}

std::optional<ApiError> SendPacing::refusal(const ChannelAccess& access) const {
    const qint64 now = m_clock.nowMs();
    const auto last = m_lastInSlowChannel.constFind(slowModeKey(access));
    if (access.channel.slowmodeSeconds > 0 && last != m_lastInSlowChannel.cend() &&
        !exemptFromSlowMode(access)) {
        // The channel's current setting counts, so turning slow mode down frees senders at once.
        const qint64 until = *last + qMin(access.channel.slowmodeSeconds, kSlowModeMaxSeconds) * 1000LL;
        if (until > now)
            return errors::slowModeRateLimited(wholeSecondsUntil(until, now));
    }
    // A send exactly kBurstWindowMs old no longer counts. Times are stored oldest first, so the
    // first one inside the window is the next to leave it and sets the wait: with the limit
    // reached, the oldest send at 1000 ms and now at 4000 ms, 7000 ms remain, so the answer is 7
    // seconds.
    const QList<qint64> recent = m_recentSends.value(access.userId());
    qsizetype inWindow = 0;
    qint64 oldestInWindow = 0;
    for (const qint64 at : recent) {
        if (at > now - kBurstWindowMs) {
            if (inWindow++ == 0)
                oldestInWindow = at;
        }
    }
    if (m_burstCount > 0 && inWindow >= m_burstCount)
        return errors::rateLimited(wholeSecondsUntil(oldestInWindow + kBurstWindowMs, now));
    return std::nullopt;
}

// Exempt senders are recorded too, so their last send counts if they lose the exemption. Sends
// made while slow mode is off leave no slow mode entry, so turning it on does not hold them
// against anyone.
void SendPacing::record(const ChannelAccess& access) {
    const qint64 now = m_clock.nowMs();
    if (m_burstCount > 0) {
        QList<qint64>& recent = m_recentSends[access.userId()];
        recent.append(now);
        // Only the newest m_burstCount can matter for the next refusal.
        if (recent.size() > m_burstCount)
            recent.remove(0, recent.size() - m_burstCount);
    }
    if (access.channel.slowmodeSeconds > 0)
        m_lastInSlowChannel.insert(slowModeKey(access), now);
    // The sizes count users and channel/user pairs, not single sends.
    if (m_recentSends.size() + m_lastInSlowChannel.size() > kPruneThreshold)
        forgetExpired(now);
}

void SendPacing::forgetExpired(qint64 nowMs) {
    // record appends before it prunes, so no list is empty and last() is valid. Being the newest
    // time, it shows that the whole list has expired.
    m_recentSends.removeIf([&](QHash<QString, QList<qint64>>::iterator entry) {
        return entry->last() <= nowMs - kBurstWindowMs;
    });
    // The channel's own setting is not known here, so entries are kept for the longest slow mode.
    m_lastInSlowChannel.removeIf([&](QHash<QString, qint64>::iterator entry) {
        return *entry <= nowMs - kSlowModeMaxSeconds * 1000LL;
    });
}
