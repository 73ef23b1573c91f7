#pragma once

#include "voice/room_client.h"

namespace zephrin {

class LocalTrack;

// The microphone as the voice session holds it: which capture source it is, and, while it is
// published, the track in the publisher connection that carries it.
class NativeMicrophoneTrack : public LocalAudioTrack {
public:
    explicit NativeMicrophoneTrack(QString source)
        : m_source(std::move(source)) {}

    // A gst-launch description of the capture source.
    QString source() const { return m_source; }
    // The published track, or null. The room clears it before the track goes.
    LocalTrack* publishedTrack() const { return m_published; }
    void setPublishedTrack(LocalTrack* track) { m_published = track; }

    void stop() override;
    bool isStopped() const override { return m_stopped; }

private:
    QString m_source;
    LocalTrack* m_published = nullptr;
    bool m_stopped = false;
};

} // namespace zephrin
