/*
 * Keeps one RNNoise state and two frame buffers inside the library's memory, known here only by
 * 32-bit handles. A frame is copied in, processed and copied back over the caller's samples, with
 * handles turned into pointers anew for each frame. denoiseAudioFrame adds the scaling that audio
 * from −1 to 1 needs around that step.
 */
#include "voice/denoise/denoiser.h"

#include <algorithm>

namespace zephrin {

namespace {

const QString kAllocationFailed = QStringLiteral("Failed to allocate DenoiseState or PCM buffers.");

} // namespace

Result<std::unique_ptr<Denoiser>, QString> Denoiser::create(std::unique_ptr<RnnoiseLibrary> library) {
    if (!library) {
        return kAllocationFailed;
    }
    const int frameSize = library->frameSize();
    if (frameSize <= 0) {
        return kAllocationFailed;
    }
    const auto bytes = static_cast<std::uint32_t>(frameSize * sizeof(float));
    // Zero means failure, and each step runs only if the one before it succeeded, so a zero output
    // covers a failure at any of the three. With 480 samples each buffer takes 1920 bytes.
    const std::uint32_t state = library->create();
    const std::uint32_t input = state ? library->allocate(bytes) : 0;
    const std::uint32_t output = input ? library->allocate(bytes) : 0;
    if (!output) {
        if (input) {
            library->release(input);
        }
        if (state) {
            library->destroy(state);
        }
        return kAllocationFailed;
    }
    return std::unique_ptr<Denoiser>(new Denoiser(std::move(library), frameSize, state, input, output));
}

Denoiser::Denoiser(std::unique_ptr<RnnoiseLibrary> library, int frameSize, std::uint32_t state,
                   std::uint32_t input, std::uint32_t output)
    : m_library(std::move(library))
    , m_frameSize(frameSize)
    , m_state(state)
    , m_input(input)
    , m_output(output) {}

Denoiser::~Denoiser() {
    destroy();
}

std::optional<QString> Denoiser::processFrame(std::span<float> frame) {
    if (m_destroyed) {
        return QStringLiteral("This denoise state has already been destroyed.");
    }
    if (frame.size() != static_cast<std::size_t>(m_frameSize)) {
        return QStringLiteral("Expected frame size %1, but got %2").arg(m_frameSize).arg(frame.size());
    }
    float* input = m_library->floats(m_input, frame.size());
    if (!input) {
        return QStringLiteral("The RNNoise input buffer lies outside its memory.");
    }
    std::copy(frame.begin(), frame.end(), input);
    // The output handle goes before the input handle.
    const Result<float, QString> processed = m_library->processFrame(m_state, m_output, m_input);
    if (!processed) {
        return processed.error();
    }
    // Fetched after the call: it may have grown, and so moved, the library's memory.
    const float* output = m_library->floats(m_output, frame.size());
    if (!output) {
        return QStringLiteral("The RNNoise output buffer lies outside its memory.");
    }
    // The caller's frame is written only here, so every error above leaves its samples as they
    // were passed in.
    std::copy(output, output + frame.size(), frame.begin());
    return std::nullopt;
}

void Denoiser::destroy() {
    if (m_destroyed) {
        return;
    }
    // Both an explicit call and the destructor come through here; the flag keeps the handles from
    // being freed twice.
    m_destroyed = true;
    m_library->destroy(m_state);
    m_library->release(m_input);
    m_library->release(m_output);
}

std::optional<QString> denoiseAudioFrame(Denoiser& denoiser, std::span<float> frame) {
    for (float& sample : frame) {
        // For example, 0.5 becomes 16384, while 1.0 would give 32768 and is clamped to 32767.
        sample = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
    }
    if (std::optional<QString> error = denoiser.processFrame(frame)) {
        // On this path the frame is left at the 16-bit scale, so a caller must discard it rather
        // than play it.
        return error;
    }
    for (float& sample : frame) {
        // A full-scale 32767 comes back as about 0.99997, not 1.0.
        sample = std::clamp(sample / 32768.0f, -1.0f, 1.0f);
    }
    return std::nullopt;
}

} // namespace zephrin
