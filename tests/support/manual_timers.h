#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

namespace zephrin::testing {

// Timers the test fires itself, for the features that take a schedule function
// (ms, context, task); a task whose context is gone is dropped, as a real timer would be.
struct ManualTimers {
    using Schedule = std::function<void(int ms, QObject* context, std::function<void()> task)>;

    struct Pending {
        int ms;
        QPointer<QObject> context;
        std::function<void()> task;
    };
    QList<Pending> pending;

    Schedule schedule() {
        return [this](int ms, QObject* context, std::function<void()> task) {
            pending.append({ms, context, std::move(task)});
        };
    }
    QList<int> delays() const {
        QList<int> ms;
        for (const Pending& p : pending)
            ms.append(p.ms);
        return ms;
    }
    void fireAll() {
        const QList<Pending> due = std::exchange(pending, {});
        for (const Pending& p : due) {
            if (p.context)
                p.task();
        }
    }
};

} // namespace zephrin::testing
