#pragma once

#include "voice/room_client.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

typedef struct _GstElement GstElement;

namespace zephrin {

// Cuts one track's audio into mono float frames of `kLevelFrameSamples` and hands each frame to
// every sink attached. Fed on one media thread; sinks come and go on any thread.
class FrameFanout : public std::enable_shared_from_this<FrameFanout> {
public:
    // On the media thread that feeds this track.
    void feed(std::span<const float> samples);

    // A running feed of the frames to `sink` until the tap is destroyed. A sink must not create
    // or destroy taps of its own track.
    std::unique_ptr<AudioLevelTap> attach(AudioFrameSink sink);

private:
    class Tap;
    void detach(std::uint64_t id);

    // Held while sinks run, so that a detach waits for a running sink to return.
    std::mutex m_sinksMutex;
    std::vector<std::pair<std::uint64_t, AudioFrameSink>> m_sinks;
    std::uint64_t m_nextId = 1;
    // Only the feeding thread touches it.
    std::vector<float> m_pending;
};

// A bin with one sink pad "sink" that takes any raw audio and feeds it, as mono 48 kHz float, to
// `fanout`. `clockSynced`: deliver at the pipeline clock (a stand-in for a playback device)
// rather than as soon as it arrives.
GstElement* makeFrameFanoutBin(const std::shared_ptr<FrameFanout>& fanout, bool clockSynced);

} // namespace zephrin
