/*
 * Adapts the C handle functions to RnnoiseLibrary and turns trap codes into that interface's
 * failures. loadRnnoise() creates the instance and passes it to a WasmRnnoise, which owns it until
 * destruction. States and buffers travel as offsets in the instance's memory, and floats() turns
 * an offset into a pointer just before use.
 */
#include "voice/denoise/rnnoise_library.h"
#include "voice/denoise/rnnoise_wasm.h"

namespace zephrin {

namespace {

QString describeTrap(wasm_rt_trap_t trap) {
    return QStringLiteral("RNNoise stopped: %1").arg(QString::fromUtf8(wasm_rt_strerror(trap)));
}

// RNNoise translated from WebAssembly. A trap ends the call that caused it and is reported as
// that call's failure; the instance stays usable for freeing.
class WasmRnnoise final : public RnnoiseLibrary {
public:
    explicit WasmRnnoise(RnnoiseWasm* instance)
        : m_instance(instance) {}
    ~WasmRnnoise() override { rnnoise_wasm_free(m_instance); }

    int frameSize() override { return static_cast<int>(rnnoise_wasm_frame_size(m_instance)); }

    // A trap and a failed allocation both come back as 0, so callers have one value to check.
    std::uint32_t create() override {
        std::uint32_t state = 0;
        return rnnoise_wasm_create(m_instance, &state) == WASM_RT_TRAP_NONE ? state : 0;
    }

    // The interface has no way to report a trap here, so it is dropped.
    void destroy(std::uint32_t state) override { rnnoise_wasm_destroy(m_instance, state); }

    std::uint32_t allocate(std::uint32_t bytes) override {
        std::uint32_t address = 0;
        return rnnoise_wasm_malloc(m_instance, bytes, &address) == WASM_RT_TRAP_NONE ? address : 0;
    }

    void release(std::uint32_t address) override { rnnoise_wasm_free_block(m_instance, address); }

    Result<float, QString> processFrame(std::uint32_t state, std::uint32_t output,
                                        std::uint32_t input) override {
        float voiceProbability = 0.0f;
        const wasm_rt_trap_t trap =
            rnnoise_wasm_process_frame(m_instance, state, output, input, &voiceProbability);
        if (trap != WASM_RT_TRAP_NONE) {
            return describeTrap(trap);
        }
        return voiceProbability;
    }

    float* floats(std::uint32_t address, std::size_t count) override {
        // Keeps the byte count within 32 bits: 1073741824 floats would wrap to 0 bytes and pass
        // the memory range check.
        if (count > UINT32_MAX / sizeof(float)) {
            return nullptr;
        }
        return reinterpret_cast<float*>(
            rnnoise_wasm_memory(m_instance, address, static_cast<std::uint32_t>(count * sizeof(float))));
    }

private:
    RnnoiseWasm* m_instance;
};

} // namespace

Result<std::unique_ptr<RnnoiseLibrary>, QString> loadRnnoise() {
    RnnoiseWasm* instance = nullptr;
    const wasm_rt_trap_t trap = rnnoise_wasm_instantiate(&instance);
    if (trap != WASM_RT_TRAP_NONE) {
        // The instance is null after a trap, so there is nothing to free.
        return describeTrap(trap);
    }
    return std::unique_ptr<RnnoiseLibrary>(std::make_unique<WasmRnnoise>(instance));
}

} // namespace zephrin
