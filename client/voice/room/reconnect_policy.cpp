#include "voice/room/reconnect_policy.h"

#include <algorithm>

namespace zephrin {

namespace {

// 0, 0.3, 1.2, 2.7, 4.8 s, then 7 s: quick at first, when a blip is likeliest.
ReconnectPolicy::Duration resumeDelay(int attempt) {
    return ReconnectPolicy::Duration(std::min(attempt * attempt * 300, 7000));
}

} // namespace

std::optional<ReconnectPolicy::Attempt> ReconnectPolicy::next(Duration sinceLoss) {
    const Duration delay = resumeDelay(m_resumes);
    if (!m_rejoined && sinceLoss + delay <= kResumeWindow) {
        ++m_resumes;
        return Attempt{Kind::Resume, delay};
    }
    if (!m_rejoined) {
        m_rejoined = true;
        return Attempt{Kind::FullRejoin, Duration(0)};
    }
    return std::nullopt;
}

} // namespace zephrin
