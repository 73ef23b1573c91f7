/*
 * Simulates the library's memory with one float vector, in which the numeric addresses are byte
 * offsets. create() and allocate() hand out fixed addresses through made(), floats() turns an
 * address into a pointer, and processFrame() reads and writes through those pointers. Calls that
 * make or free something are written to a log shared with the test.
 */
#pragma once

#include "voice/denoise/rnnoise_library.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace zephrin::testing {

inline constexpr int kFakeFrameSize = 480;

// RNNoise in a test's hands: memory of its own, a log of what was made and freed, and failures
// where the test wants them. Processing multiplies the input by `outputGain`.
class FakeRnnoise final : public RnnoiseLibrary {
public:
    // Held through a shared pointer, so a test can still read it after the fake is destroyed.
    // Addresses are in hex: a first buffer of 480 floats logs "buffer of 1920 at 2000", and
    // freeing it logs "release 2000".
    struct Log {
        QStringList calls;
        std::vector<float> lastInput;
    };

    explicit FakeRnnoise(std::shared_ptr<Log> log)
        : m_log(std::move(log)) {}

    int failAllocation = 0; // 1: the state, 2: the input buffer, 3: the output buffer
    QString processError;
    float outputGain = 1.0f;
    // Changes only what frameSize() reports; processFrame() keeps working on kFakeFrameSize
    // samples.
    int reportedFrameSize = kFakeFrameSize;

    int frameSize() override { return reportedFrameSize; }
    std::uint32_t create() override { return made("state", 1, 0x1000); }
    void destroy(std::uint32_t state) override {
        m_log->calls << QStringLiteral("destroy %1").arg(state, 0, 16);
    }
    std::uint32_t allocate(std::uint32_t bytes) override {
        // The first call is step 2 at 0x2000 and the second is step 3 at 0x4000. The count never
        // goes down, so later calls get 0x4000 again, even after a release.
        ++m_allocations;
        return made(QStringLiteral("buffer of %1").arg(bytes), m_allocations + 1,
                    m_allocations == 1 ? 0x2000 : 0x4000);
    }
    void release(std::uint32_t address) override {
        m_log->calls << QStringLiteral("release %1").arg(address, 0, 16);
    }
    Result<float, QString> processFrame(std::uint32_t, std::uint32_t output, std::uint32_t input) override {
        if (!processError.isEmpty()) {
            return processError;
        }
        const float* in = floats(input, kFakeFrameSize);
        // Copied before the output is written, so the log keeps the input as it came in.
        m_log->lastInput.assign(in, in + kFakeFrameSize);
        float* out = floats(output, kFakeFrameSize);
        for (int i = 0; i < kFakeFrameSize; ++i) {
            out[i] = in[i] * outputGain;
        }
        return 0.5f;
    }
    float* floats(std::uint32_t address, std::size_t count) override {
        // Address 0x2000 becomes index 2048, and 480 floats from there end at 2528, within the
        // 6144 available and below the second buffer at 4096.
        const std::size_t first = address / sizeof(float);
        return first + count <= m_memory.size() ? m_memory.data() + first : nullptr;
    }

private:
    std::uint32_t made(const QString& what, int step, std::uint32_t address) {
        // Steps start at 1, so the default of 0 fails none. A failed step returns address 0 and is
        // logged as "no state", for example.
        if (failAllocation == step) {
            m_log->calls << QStringLiteral("no %1").arg(what);
            return 0;
        }
        m_log->calls << QStringLiteral("%1 at %2").arg(what).arg(address, 0, 16);
        return address;
    }

    std::shared_ptr<Log> m_log;
    std::vector<float> m_memory = std::vector<float>(0x6000 / sizeof(float));
    int m_allocations = 0;
};

} // namespace zephrin::testing
