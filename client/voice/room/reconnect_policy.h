#pragma once

#include <chrono>
#include <optional>

namespace zephrin {

// What a room does after losing its signalling connection or its media transport: resume the
// session the server still holds, a few times with growing waits for about ten seconds; then one
// full rejoin as a new participant (which publishes the microphone again); then give up, and the
// room reports itself disconnected.
class ReconnectPolicy {
public:
    using Duration = std::chrono::milliseconds;

    enum class Kind { Resume, FullRejoin };
    struct Attempt {
        Kind kind;
        // How long to wait before trying, counted from the end of the previous attempt.
        Duration delay;
    };

    static constexpr Duration kResumeWindow{10'000};

    // The attempt to make next, or nothing once the room should give up. `sinceLoss` is the time
    // since the connection was lost.
    std::optional<Attempt> next(Duration sinceLoss);

    // A connection that works again starts the next loss from the beginning.
    void reset() {
        m_resumes = 0;
        m_rejoined = false;
    }

private:
    int m_resumes = 0;
    bool m_rejoined = false;
};

} // namespace zephrin
