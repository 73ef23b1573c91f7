/*
 * Measures a recording with an elapsed timer and two Qt timers, one repeating for the beat and one
 * for the limit. The timers need a running event loop in the object's thread.
 */
#include "messaging/recording_clock.h"

namespace zephrin {

SteadyRecordingClock::SteadyRecordingClock(QObject* parent)
    : RecordingClock(parent) {
    // Coarse timers may fire 5 % late; the limit and the shown seconds should not.
    m_beat.setTimerType(Qt::PreciseTimer);
    m_limit.setTimerType(Qt::PreciseTimer);
    // The limit fires once per start, while beats go on until stop() is called.
    m_limit.setSingleShot(true);
    connect(&m_beat, &QTimer::timeout, this, &RecordingClock::beat);
    connect(&m_limit, &QTimer::timeout, this, &RecordingClock::limitReached);
}

void SteadyRecordingClock::start(std::chrono::milliseconds beatInterval, std::chrono::milliseconds limit) {
    m_elapsed.start();
    m_beat.start(beatInterval);
    m_limit.start(limit);
}

void SteadyRecordingClock::stop() {
    m_beat.stop();
    m_limit.stop();
    m_elapsed.invalidate();
}

std::chrono::milliseconds SteadyRecordingClock::elapsed() const {
    // Before the first start and after stop() the timer is invalid, and the time reads as zero.
    return m_elapsed.isValid() ? std::chrono::milliseconds(m_elapsed.elapsed())
                               : std::chrono::milliseconds(0);
}

} // namespace zephrin
