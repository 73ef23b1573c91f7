#pragma once

#include <semaphore.h>

namespace zephrin {

// Wakes a sleeping thread from the audio thread: posting never blocks and takes no lock (a POSIX
// semaphore's post is even async-signal-safe). Each post lets one wait return.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();

    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void post();
    void wait();

private:
    sem_t m_semaphore;
};

} // namespace zephrin
