#pragma once

#include "voice/denoise/spsc_queue.h"
#include "voice/denoise/wake_signal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zephrin {

// 10 ms of mono audio at 48 kHz: RNNoise's frame.
inline constexpr std::size_t kDenoiseFrameSamples = 480;
using DenoiseFrame = std::array<float, kDenoiseFrameSamples>;

// Audio thread → worker: denoise this frame. The frame is lent to the worker until it answers.
struct FrameRequest {
    std::uint64_t id = 0;
    DenoiseFrame* frame = nullptr;
};

// Worker → audio thread: the lent frame back, denoised in place unless `denoised` is false (the
// worker could not denoise it; the audio thread then plays its own unprocessed copy).
struct FrameAnswer {
    std::uint64_t id = 0;
    DenoiseFrame* frame = nullptr;
    bool denoised = false;
};

// What the real-time stage and its worker share: a queue each way and the worker's wake-up.
struct FramePort {
    SpscQueue<FrameRequest, 8> requests;
    // Room for more than the stage ever lends, so that a well-behaved worker never finds it full.
    SpscQueue<FrameAnswer, 16> answers;
    WakeSignal requestPosted;
};

} // namespace zephrin
