#pragma once

#include <QtGlobal>
#include <optional>

namespace zephrin {

// At most one typing signal per interval: the first change signals, changes within the interval
// after a signal do not, the first change after it signals again.
class TypingThrottle {
public:
    explicit TypingThrottle(qint64 intervalMs)
        : m_intervalMs(intervalMs) {}

    // A change of the draft at `nowMs` (any monotonic clock); true when it is to be signalled.
    bool changed(qint64 nowMs) {
        if (m_lastSignalMs && nowMs - *m_lastSignalMs < m_intervalMs)
            return false;
        m_lastSignalMs = nowMs;
        return true;
    }

private:
    qint64 m_intervalMs;
    std::optional<qint64> m_lastSignalMs;
};

} // namespace zephrin
