#pragma once

#include <QMetaObject>
#include <QPointer>
#include <mutex>
#include <utility>

namespace zephrin {

// Hands work from GStreamer threads to the thread that owns `Target`. Work runs there later
// (queued), only while the target lives; after detach() (called by the target's destructor, on
// its thread) nothing more is posted, so a GStreamer thread never posts to a dying object.
template <typename Target> class ThreadRelay {
public:
    explicit ThreadRelay(Target* target)
        : m_target(target) {}

    void detach() {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

    // `work(Target&)` runs on the target's thread. Callable from any thread.
    template <typename Work> void post(Work&& work) {
        std::lock_guard lock(m_mutex); // the target cannot pass detach() while we post
        if (!m_target) {
            return;
        }
        QMetaObject::invokeMethod(
            m_target,
            [guard = QPointer<Target>(m_target), work = std::forward<Work>(work)]() mutable {
                if (guard) {
                    work(*guard);
                }
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    Target* m_target;
};

} // namespace zephrin
