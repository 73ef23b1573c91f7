#pragma once

#include "core/result.h"
#include "voice/denoise/frame_port.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zephrin {

// Starts a thread running `body`. The application uses startThread; tests make it fail.
using ThreadStarter = std::function<Result<std::thread, QString>(std::function<void()> body)>;
Result<std::thread, QString> startThread(std::function<void()> body);

// The denoising half: a thread that takes each frame the real-time stage lends, denoises it in
// place and gives it back, in the order lent. Every frame is answered, also one that could not
// be denoised, so the stage never waits for a frame that will not come back.
class DenoiseWorker {
public:
    // Denoises a frame in place (samples from −1 to 1); false when it could not.
    using DenoiseFrameFunction = std::function<bool(DenoiseFrame& frame)>;

    // `answered` (may be empty) runs on the worker thread after each answer is posted.
    static Result<std::unique_ptr<DenoiseWorker>, QString> start(FramePort& port,
                                                                 DenoiseFrameFunction denoise,
                                                                 const ThreadStarter& starter = startThread,
                                                                 std::function<void()> answered = {});
    // Stops the thread after the frame in hand; frames still queued are left unanswered.
    ~DenoiseWorker();

    DenoiseWorker(const DenoiseWorker&) = delete;
    DenoiseWorker& operator=(const DenoiseWorker&) = delete;

private:
    DenoiseWorker(FramePort& port, DenoiseFrameFunction denoise, std::function<void()> answered);
    void run();

    FramePort& m_port;
    DenoiseFrameFunction m_denoise;
    std::function<void()> m_answered;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace zephrin
