#pragma once

#include "core/completion_signal.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorosignal.h>

namespace zephrin {

// One value that an awaited flow waits for and something else settles: a message from the room
// server, or the end of the room. The first value counts.
template <typename T> struct PendingValue {
    CompletionSignal settled;
    std::optional<T> value;

    void settle(T v) {
        if (value)
            return;
        value = std::move(v);
        settled.complete();
    }
};

// Whether the value came before `timeout` passed; read it from `pending`. (Handing the value
// back through the task instead lost its contents with GCC 12.)
template <typename T>
QCoro::Task<bool> waitFor(std::shared_ptr<PendingValue<T>> pending, std::chrono::milliseconds timeout) {
    if (!pending->value)
        co_await qCoro(&pending->settled, &CompletionSignal::completed, timeout);
    co_return pending->value.has_value();
}

} // namespace zephrin
