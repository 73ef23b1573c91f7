/*
 * Runs a denoising function on its own thread, between the two queues of a FramePort. The loop
 * sleeps on the port's wake signal, drains the requests and sleeps again; the destructor uses that
 * same signal to end it. The worker holds only a reference to the port, which must outlive it.
 */
#include "voice/denoise/denoise_worker.h"

#include <system_error>

namespace zephrin {

Result<std::thread, QString> startThread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& error) {
        return QStringLiteral("Could not start the denoise thread: %1")
            .arg(QString::fromLocal8Bit(error.what()));
    }
}

Result<std::unique_ptr<DenoiseWorker>, QString> DenoiseWorker::start(FramePort& port,
                                                                     DenoiseFrameFunction denoise,
                                                                     const ThreadStarter& starter,
                                                                     std::function<void()> answered) {
    std::unique_ptr<DenoiseWorker> worker(new DenoiseWorker(port, std::move(denoise), std::move(answered)));
    // The thread keeps a raw pointer, which stays valid when the unique_ptr is moved to the caller
    // because the worker itself stays put on the heap.
    Result<std::thread, QString> thread = starter([raw = worker.get()] { raw->run(); });
    if (!thread) {
        return thread.error();
    }
    worker->m_thread = std::move(thread).value();
    return worker;
}

DenoiseWorker::DenoiseWorker(FramePort& port, DenoiseFrameFunction denoise, std::function<void()> answered)
    : m_port(port)
    , m_denoise(std::move(denoise))
    , m_answered(std::move(answered)) {}

DenoiseWorker::~DenoiseWorker() {
    // Set the flag before posting; otherwise the thread could wake, miss the flag and sleep again
    // while join waits.
    m_stopping.store(true, std::memory_order_release);
    m_port.requestPosted.post();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void DenoiseWorker::run() {
    for (;;) {
        m_port.requestPosted.wait();
        if (m_stopping.load(std::memory_order_acquire)) {
            return;
        }
        while (const std::optional<FrameRequest> request = m_port.requests.pop()) {
            const bool denoised = m_denoise(*request->frame);
            // Answering hands the frame back to the audio side, so it must not be touched after
            // this push.
            m_port.answers.push(FrameAnswer{request->id, request->frame, denoised});
            if (m_answered) {
                m_answered();
            }
        }
    }
}

} // namespace zephrin
