#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace zephrin {

// Bytes moved so far and the expected total (-1 when the other side did not say).
using TransferProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Passes on at most one report per interval, so a fast transfer does not flood the views, but
// always the first one and the one that completes the total. Repeats are dropped.
class ThrottledProgress {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    ThrottledProgress(TransferProgressCallback sink, std::chrono::milliseconds interval,
                      Clock clock = monotonicClock());

    void report(qint64 done, qint64 total);
    // Passes on the last report if it was held back (a total that was never announced).
    void finish();

    static Clock monotonicClock();

private:
    void forward(qint64 done, qint64 total);

    TransferProgressCallback m_sink;
    std::chrono::milliseconds m_interval;
    Clock m_clock;
    std::chrono::milliseconds m_lastForwardedAt{};
    bool m_forwardedAny = false;
    qint64 m_lastDone = 0;
    qint64 m_lastTotal = -1;
    bool m_holding = false;
    qint64 m_heldDone = 0;
    qint64 m_heldTotal = -1;
};

} // namespace zephrin
