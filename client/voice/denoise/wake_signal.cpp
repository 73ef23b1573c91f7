/*
 * Wraps a counting semaphore, so a post made before wait() is kept.
 */
#include "voice/denoise/wake_signal.h"

#include <cerrno>

namespace zephrin {

WakeSignal::WakeSignal() {
    sem_init(&m_semaphore, 0, 0);
}

WakeSignal::~WakeSignal() {
    sem_destroy(&m_semaphore);
}

void WakeSignal::post() {
    sem_post(&m_semaphore);
}

void WakeSignal::wait() {
    // An interrupting signal handler must not count as a post.
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR) {
    }
}

} // namespace zephrin
