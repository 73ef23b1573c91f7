#pragma once

#include "voice/room_client.h"
#include "voice/speaking_detector.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace zephrin {

// Watches one participant's audio through a level tap. Frames are judged on the media thread;
// the result reaches `write` on this object's thread, and only when it changed.
class SpeakingMonitor : public QObject {
    Q_OBJECT

public:
    using Tapper = std::function<std::unique_ptr<AudioLevelTap>(AudioFrameSink)>;

    SpeakingMonitor(SpeakingDetector::Clock clock, std::function<void(bool speaking)> write,
                    QObject* parent = nullptr);
    // Ends the tap first, so no frame arrives for a destroyed monitor.
    ~SpeakingMonitor() override;

    // False when there is nothing to tap.
    bool start(const Tapper& tap);
    void setMuted(bool muted);
    bool isSpeaking() const { return m_written; }

private:
    // Writes the detector's present answer when it differs from the last one written.
    void publish();

    std::shared_ptr<SpeakingDetector> m_detector;
    std::function<void(bool)> m_write;
    std::unique_ptr<AudioLevelTap> m_tap;
    // While speaking: the hold must also run out when frames stop coming.
    QTimer m_holdCheck;
    bool m_written = false;
};

} // namespace zephrin
