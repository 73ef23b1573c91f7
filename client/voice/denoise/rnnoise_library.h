#pragma once

#include "core/result.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zephrin {

// The part of RNNoise a denoiser uses: its four functions and its memory allocation, with
// addresses in the library's own memory. The application loads the translated WebAssembly build
// (loadRnnoise); tests put in fakes that fail where they want.
class RnnoiseLibrary {
public:
    virtual ~RnnoiseLibrary() = default;

    // rnnoise_get_frame_size: samples per frame.
    virtual int frameSize() = 0;
    // rnnoise_create with the built-in model; 0 when it could not allocate.
    virtual std::uint32_t create() = 0;
    virtual void destroy(std::uint32_t state) = 0;
    // malloc in the library's memory; 0 when it could not allocate.
    virtual std::uint32_t allocate(std::uint32_t bytes) = 0;
    virtual void release(std::uint32_t address) = 0;
    // rnnoise_process_frame: the frame's voice probability, or why the call failed.
    virtual Result<float, QString> processFrame(std::uint32_t state, std::uint32_t output,
                                                std::uint32_t input) = 0;
    // `count` floats at `address`, or null when they are not all inside the library's memory.
    // Valid until the next call into the library, which may move its memory.
    virtual float* floats(std::uint32_t address, std::size_t count) = 0;
};

// A new instance of RNNoise with memory of its own: one per denoiser, since an instance must not
// be shared between threads.
Result<std::unique_ptr<RnnoiseLibrary>, QString> loadRnnoise();

} // namespace zephrin
