#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <type_traits>

namespace zephrin {

// A bounded queue between exactly one producing and one consuming thread, without locks or
// allocation: what the audio thread may use. Items are copied in and out.
template <typename T, std::size_t Capacity> class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Producer only. False when the queue is full; the item is not taken.
    bool push(const T& item) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        m_items[tail & (Capacity - 1)] = item;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only.
    std::optional<T> pop() {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T item = m_items[head & (Capacity - 1)];
        m_head.store(head + 1, std::memory_order_release);
        return item;
    }

private:
    static constexpr std::size_t kCacheLine = 64;

    std::array<T, Capacity> m_items{};
    alignas(kCacheLine) std::atomic<std::size_t> m_head{0};
    alignas(kCacheLine) std::atomic<std::size_t> m_tail{0};
};

} // namespace zephrin
