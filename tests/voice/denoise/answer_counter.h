#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zephrin::testing {

// Waits, on the audio side of a threaded test, for the worker's answers.
class AnswerCounter {
public:
    void answered() {
        std::lock_guard lock(m_mutex);
        ++m_answers;
        m_changed.notify_all();
    }

    bool waitFor(std::size_t answers) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_answers >= answers; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_answers = 0;
};

} // namespace zephrin::testing
