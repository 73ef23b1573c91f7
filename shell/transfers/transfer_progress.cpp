/*
 * Thins out a stream of byte counts. report() forwards a count at once or holds the newest one,
 * and finish() sends what is still held, so it belongs after the last report.
 */
#include "transfers/transfer_progress.h"

#include <memory>

namespace zephrin {

ThrottledProgress::ThrottledProgress(TransferProgressCallback sink, std::chrono::milliseconds interval,
                                     Clock clock)
    : m_sink(std::move(sink))
    , m_interval(interval)
    , m_clock(std::move(clock)) {}

ThrottledProgress::Clock ThrottledProgress::monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return std::chrono::milliseconds(timer->elapsed()); };
}

void ThrottledProgress::report(qint64 done, qint64 total) {
    if (m_forwardedAny && done == m_lastDone && total == m_lastTotal)
        return;
    // A negative total is never complete. With a 100 ms interval, reports at 0, 40 and 120 ms are
    // forwarded, held and forwarded.
    const bool complete = total >= 0 && done >= total;
    if (!m_forwardedAny || complete || m_clock() - m_lastForwardedAt >= m_interval) {
        forward(done, total);
        return;
    }
    m_holding = true;
    m_heldDone = done;
    m_heldTotal = total;
}

void ThrottledProgress::finish() {
    if (m_holding)
        forward(m_heldDone, m_heldTotal);
}

void ThrottledProgress::forward(qint64 done, qint64 total) {
    // Clearing this drops an older held count once a newer one goes out, and makes a second
    // finish() do nothing.
    m_holding = false;
    m_forwardedAny = true;
    m_lastForwardedAt = m_clock();
    m_lastDone = done;
    m_lastTotal = total;
    if (m_sink)
        m_sink(done, total);
}

} // namespace zephrin
