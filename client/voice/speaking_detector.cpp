/*
 * Reduces frame loudness, the mute flag and the clock to one speaking flag. Each input is stored
 * under the mutex, then settle() decides, so frames, mutes and plain time checks report changes by
 * the same rule.
 */
#include "voice/speaking_detector.h"

#include <cmath>

namespace zephrin {

SpeakingDetector::SpeakingDetector(Clock clock)
    : m_clock(std::move(clock)) {}

double SpeakingDetector::rootMeanSquare(std::span<const float> samples) {
    // An empty frame counts as silence; without this the division would be 0/0 and give NaN.
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * sample;
    return std::sqrt(sum / double(samples.size()));
}

std::optional<bool> SpeakingDetector::feed(std::span<const float> samples) {
    const bool loud = rootMeanSquare(samples) > kLoudRms;
    const TimePoint now = m_clock();
    const std::lock_guard lock(m_mutex);
    if (loud)
        m_lastLoud = now;
    return settle(now);
}

std::optional<bool> SpeakingDetector::evaluate() {
    const TimePoint now = m_clock();
    const std::lock_guard lock(m_mutex);
    return settle(now);
}

std::optional<bool> SpeakingDetector::setMuted(bool muted) {
    const TimePoint now = m_clock();
    const std::lock_guard lock(m_mutex);
    m_muted = muted;
    return settle(now);
}

bool SpeakingDetector::isSpeaking() const {
    const std::lock_guard lock(m_mutex);
    return m_speaking;
}

std::optional<bool> SpeakingDetector::settle(TimePoint now) {
    // With the last loud frame at 0 ms, 179 ms still counts as speaking and 180 ms does not.
    // Muting leaves m_lastLoud alone, so unmuting within the hold reports speaking at once.
    const bool speaking = !m_muted && m_lastLoud && now - *m_lastLoud < kHold;
    if (speaking == m_speaking)
        return std::nullopt;
    m_speaking = speaking;
    return speaking;
}

} // namespace zephrin
