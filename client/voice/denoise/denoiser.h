#pragma once

#include "core/result.h"
#include "voice/denoise/rnnoise_library.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zephrin {

// One RNNoise state with its input and output frame buffers in the library's memory. Samples are
// on RNNoise's 16-bit scale (−32768 to 32767). Used by one thread at a time.
class Denoiser {
public:
    // Creates the state and the two buffers; any failure frees what was made and answers
    // "Failed to allocate DenoiseState or PCM buffers.".
    static Result<std::unique_ptr<Denoiser>, QString> create(std::unique_ptr<RnnoiseLibrary> library);
    ~Denoiser();

    Denoiser(const Denoiser&) = delete;
    Denoiser& operator=(const Denoiser&) = delete;

    int frameSize() const { return m_frameSize; }

    // Denoises one frame in place; the error when it could not.
    std::optional<QString> processFrame(std::span<float> frame);
    // Frees the state and the buffers; later calls do nothing.
    void destroy();
    bool isDestroyed() const { return m_destroyed; }

private:
    Denoiser(std::unique_ptr<RnnoiseLibrary> library, int frameSize, std::uint32_t state, std::uint32_t input,
             std::uint32_t output);

    std::unique_ptr<RnnoiseLibrary> m_library;
    int m_frameSize;
    std::uint32_t m_state;
    std::uint32_t m_input;
    std::uint32_t m_output;
    bool m_destroyed = false;
};

// The worker's step for audio from −1 to 1: scales the frame to RNNoise's range (×32768, clamped
// to −32768…32767), denoises it and scales it back (÷32768, clamped to −1…1), all in place.
std::optional<QString> denoiseAudioFrame(Denoiser& denoiser, std::span<float> frame);

} // namespace zephrin
