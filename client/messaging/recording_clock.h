#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace zephrin {

// The time of one recording: how long it has run, a beat at a fixed interval and one signal when
// the time limit is reached. Tests drive it by hand instead of waiting.
class RecordingClock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts counting from zero.
    virtual void start(std::chrono::milliseconds beatInterval, std::chrono::milliseconds limit) = 0;
    virtual void stop() = 0;
    virtual std::chrono::milliseconds elapsed() const = 0;

signals:
    void beat();
    void limitReached();
};

// Real time, from the monotonic clock.
class SteadyRecordingClock : public RecordingClock {
    Q_OBJECT

public:
    explicit SteadyRecordingClock(QObject* parent = nullptr);

    void start(std::chrono::milliseconds beatInterval, std::chrono::milliseconds limit) override;
    void stop() override;
    std::chrono::milliseconds elapsed() const override;

private:
    QElapsedTimer m_elapsed;
    QTimer m_beat;
    QTimer m_limit;
};

} // namespace zephrin
