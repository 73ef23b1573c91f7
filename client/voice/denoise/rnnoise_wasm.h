#pragma once

// RNNoise as translated from the pinned WebAssembly build: one module instance per handle, each
// with its own memory. Every call that enters the module returns WASM_RT_TRAP_NONE or the trap
// that stopped it; addresses are offsets in the instance's memory.

#include <stdint.h>
#include <wasm-rt.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RnnoiseWasm RnnoiseWasm;

// A new instance, its memory laid out and its constructors run. On a trap *instance is null and
// everything is freed.
wasm_rt_trap_t rnnoise_wasm_instantiate(RnnoiseWasm** instance);
void rnnoise_wasm_free(RnnoiseWasm* instance);

// This build exports no rnnoise_get_frame_size: RNNoise's frame is 480 samples.
uint32_t rnnoise_wasm_frame_size(const RnnoiseWasm* instance);

// rnnoise_create(NULL): the built-in model. *state is 0 when it could not allocate.
wasm_rt_trap_t rnnoise_wasm_create(RnnoiseWasm* instance, uint32_t* state);
wasm_rt_trap_t rnnoise_wasm_destroy(RnnoiseWasm* instance, uint32_t state);
wasm_rt_trap_t rnnoise_wasm_malloc(RnnoiseWasm* instance, uint32_t bytes, uint32_t* address);
wasm_rt_trap_t rnnoise_wasm_free_block(RnnoiseWasm* instance, uint32_t address);
// rnnoise_process_frame(state, output, input); *voiceProbability receives its result.
wasm_rt_trap_t rnnoise_wasm_process_frame(RnnoiseWasm* instance, uint32_t state, uint32_t output,
                                          uint32_t input, float* voiceProbability);

// `bytes` bytes at `address` in the instance's memory, or null when they are not all inside it.
// Valid until the next call into the module (a call may grow, and so move, the memory).
uint8_t* rnnoise_wasm_memory(RnnoiseWasm* instance, uint32_t address, uint32_t bytes);

#ifdef __cplusplus
}
#endif
