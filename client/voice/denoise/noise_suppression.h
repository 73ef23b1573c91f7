#pragma once

#include "core/result.h"
#include "voice/denoise/denoise_worker.h"
#include "voice/denoise/rnnoise_library.h"

#include <QString>
#include <functional>
#include <memory>

typedef struct _GstBin GstBin;
typedef struct _GstElement GstElement;

namespace zephrin {

class Denoiser;
class RealtimeStage;

// What a build loads and starts. The defaults are the application's; tests make one fail.
struct NoiseSuppressionBackend {
    std::function<Result<std::unique_ptr<RnnoiseLibrary>, QString>()> loadLibrary = loadRnnoise;
    ThreadStarter startThread = zephrin::startThread;
};

// The microphone's noise suppression inside a GStreamer pipeline: at most one at a time per
// object. A build puts the denoise element right after the microphone element (48 kHz mono F32)
// and returns the element whose output is to be published; the RNNoise state, the worker thread
// and the real-time stage live until the tear-down. Call both from one control thread.
class NoiseSuppression {
public:
    explicit NoiseSuppression(NoiseSuppressionBackend backend = {});
    ~NoiseSuppression();

    NoiseSuppression(const NoiseSuppression&) = delete;
    NoiseSuppression& operator=(const NoiseSuppression&) = delete;

    // With `enabled` off: `input` itself, and nothing is made (an earlier build stays until the
    // caller tears it down). Otherwise tears down the previous build, then adds the denoise
    // element to `bin` after `input` (between `input` and what its source pad fed, if anything)
    // and returns it. When anything fails it logs "[RNNoise] AudioWorklet başlatılamadı, bypass:"
    // with the reason, tears down and returns `input`: the raw microphone goes on.
    GstElement* build(GstBin* bin, GstElement* input, bool enabled);

    // Releases everything the build made and puts the input back in front of what the element
    // fed. Safe at any time: before a build, twice, and while audio flows (the element turns
    // transparent at once; it leaves the pipeline as soon as its input pad is idle).
    void tearDown();

    bool isActive() const;

private:
    struct Pipeline;

    Result<std::unique_ptr<Pipeline>, QString> start(GstBin* bin, GstElement* input);

    NoiseSuppressionBackend m_backend;
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace zephrin
