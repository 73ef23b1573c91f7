#pragma once

#include <QDateTime>

// Time source for everything that expires (tokens, sessions, handoff codes, upload forms), so
// tests can move it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    qint64 nowSeconds() const { return nowMs() / 1000; }
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// Another clock moved by a fixed amount; end-to-end tests shift it through the test controls to
// step past an expiry without waiting for it.
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(const Clock& base)
        : m_base(base) {}

    qint64 nowMs() const override { return m_base.nowMs() + m_shiftMs; }
    qint64 shiftMs() const { return m_shiftMs; }
    void setShiftMs(qint64 shiftMs) { m_shiftMs = shiftMs; }

private:
    const Clock& m_base;
    qint64 m_shiftMs = 0;
};
