#include "voice/speaking_monitor.h"

namespace zephrin {

SpeakingMonitor::SpeakingMonitor(SpeakingDetector::Clock clock, std::function<void(bool)> write,
                                 QObject* parent)
    : QObject(parent)
    , m_detector(std::make_shared<SpeakingDetector>(std::move(clock)))
    , m_write(std::move(write)) {
    m_holdCheck.setInterval(SpeakingDetector::kHold);
    connect(&m_holdCheck, &QTimer::timeout, this, [this] {
        m_detector->evaluate();
        publish();
    });
}

SpeakingMonitor::~SpeakingMonitor() {
    m_tap.reset();
}

bool SpeakingMonitor::start(const Tapper& tap) {
    // The sink runs on the media thread; the tap outlives no call of it, so `this` is valid there.
    m_tap = tap([this, detector = m_detector](std::span<const float> samples) {
        if (detector->feed(samples))
            QMetaObject::invokeMethod(this, &SpeakingMonitor::publish, Qt::QueuedConnection);
    });
    return m_tap != nullptr;
}

void SpeakingMonitor::setMuted(bool muted) {
    if (m_detector->setMuted(muted))
        publish();
}

void SpeakingMonitor::publish() {
    // A queued change may be older than a mute written since: the detector's present answer wins.
    const bool speaking = m_detector->isSpeaking();
    if (speaking)
        m_holdCheck.start();
    else
        m_holdCheck.stop();
    if (speaking == m_written)
        return;
    m_written = speaking;
    m_write(speaking);
}

} // namespace zephrin
