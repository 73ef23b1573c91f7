#pragma once

#include <QtGlobal>
#include <memory>

namespace zephrin {

// What an awaited flow was started for: the owner ends the epoch (a sign-out, a reload, a newer
// request) and every flow holding a ticket of the old epoch stops at its next check. A ticket
// also stops being current when its owner is destroyed, so it replaces a QPointer check.
class FlowEpoch {
public:
    class Ticket {
    public:
        bool current() const {
            const std::shared_ptr<const quint64> counter = m_counter.lock();
            return counter && *counter == m_value;
        }

    private:
        friend class FlowEpoch;
        Ticket(std::weak_ptr<const quint64> counter, quint64 value)
            : m_counter(std::move(counter))
            , m_value(value) {}

        std::weak_ptr<const quint64> m_counter;
        quint64 m_value;
    };

    Ticket ticket() const { return Ticket(m_counter, *m_counter); }
    void end() { ++*m_counter; }

private:
    std::shared_ptr<quint64> m_counter = std::make_shared<quint64>(0);
};

} // namespace zephrin
