#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

namespace zephrin {

// Tells from one participant's audio frames whether he is speaking: a frame whose root mean
// square exceeds 0.018 is loud, and he speaks until 180 ms after the last loud frame, unless he
// is muted. Frames may come from a media thread and the mute from the store's thread; every call
// answers only with a change of the result.
class SpeakingDetector {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr double kLoudRms = 0.018;
    static constexpr std::chrono::milliseconds kHold{180};

    explicit SpeakingDetector(Clock clock = &std::chrono::steady_clock::now);

    // One frame of samples (512 from a level tap); the new result when it changed.
    std::optional<bool> feed(std::span<const float> samples);
    // The result at the clock's time without a new frame, for when frames stop coming.
    std::optional<bool> evaluate();
    std::optional<bool> setMuted(bool muted);
    bool isSpeaking() const;

    static double rootMeanSquare(std::span<const float> samples);

private:
    // With the lock held.
    std::optional<bool> settle(TimePoint now);

    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::optional<TimePoint> m_lastLoud;
    bool m_muted = false;
    bool m_speaking = false;
};

} // namespace zephrin
