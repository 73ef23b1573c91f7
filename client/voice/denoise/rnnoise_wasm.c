#include "rnnoise_wasm.h"

#include "rnnoise_module.h"
#include "wasm_trap.h"

#include <pthread.h>
#include <string.h>

// The module's imports ("a") need its instance: they grow and copy its memory.
struct Z_a_instance_t {
    Z_rnnoise_instance_t* module;
};

struct RnnoiseWasm {
    Z_rnnoise_instance_t module;
    struct Z_a_instance_t imports;
};

// The exports of @jitsi/rnnoise-wasm 0.2.1, minified by its build. The build checks the file's
// SHA-256, so these names always belong to that file.
#define EXPORT_CALL_CTORS Z_rnnoiseZ_d
#define EXPORT_RNNOISE_CREATE Z_rnnoiseZ_f
#define EXPORT_MALLOC Z_rnnoiseZ_g
#define EXPORT_RNNOISE_DESTROY Z_rnnoiseZ_h
#define EXPORT_FREE Z_rnnoiseZ_i
#define EXPORT_RNNOISE_PROCESS_FRAME Z_rnnoiseZ_j

enum { RNNOISE_FRAME_SIZE = 480, PAGE_BYTES = 65536 };
// Emscripten's heap limit in this build (getHeapMax in its loader).
static const uint64_t MAX_HEAP_BYTES = 2147483648u;

// Runs `statement` with traps caught on this thread; evaluates to the trap code.
#define GUARDED(statement)                                                                                   \
    do {                                                                                                     \
        jmp_buf target;                                                                                      \
        jmp_buf* outer = zephrin_wasm_set_trap_target(&target);                                              \
        int trap = setjmp(target);                                                                           \
        if (trap == 0) {                                                                                     \
            statement;                                                                                       \
        }                                                                                                    \
        zephrin_wasm_set_trap_target(outer);                                                                 \
        return (wasm_rt_trap_t)trap;                                                                         \
    } while (0)

static pthread_once_t module_types_once = PTHREAD_ONCE_INIT;

// Registers the module's function types in the runtime's table, which is not thread-safe.
static void init_module_types(void) {
    Z_rnnoise_init_module();
}

static wasm_rt_trap_t instantiate(RnnoiseWasm* instance) {
    GUARDED({
        Z_rnnoise_instantiate(&instance->module, &instance->imports);
        EXPORT_CALL_CTORS(&instance->module);
    });
}

wasm_rt_trap_t rnnoise_wasm_instantiate(RnnoiseWasm** result) {
    *result = NULL;
    pthread_once(&module_types_once, init_module_types);
    RnnoiseWasm* instance = calloc(1, sizeof(RnnoiseWasm));
    if (!instance) {
        return WASM_RT_TRAP_EXHAUSTION;
    }
    instance->imports.module = &instance->module;
    wasm_rt_trap_t trap = instantiate(instance);
    if (trap != WASM_RT_TRAP_NONE) {
        // What the failed instantiation allocated; the rest is still zero.
        rnnoise_wasm_free(instance);
        return trap;
    }
    *result = instance;
    return WASM_RT_TRAP_NONE;
}

void rnnoise_wasm_free(RnnoiseWasm* instance) {
    if (!instance) {
        return;
    }
    Z_rnnoise_free(&instance->module);
    free(instance);
}

uint32_t rnnoise_wasm_frame_size(const RnnoiseWasm* instance) {
    (void)instance;
    return RNNOISE_FRAME_SIZE;
}

wasm_rt_trap_t rnnoise_wasm_create(RnnoiseWasm* instance, uint32_t* state) {
    *state = 0;
    GUARDED(*state = EXPORT_RNNOISE_CREATE(&instance->module, 0));
}

wasm_rt_trap_t rnnoise_wasm_destroy(RnnoiseWasm* instance, uint32_t state) {
    GUARDED(EXPORT_RNNOISE_DESTROY(&instance->module, state));
}

wasm_rt_trap_t rnnoise_wasm_malloc(RnnoiseWasm* instance, uint32_t bytes, uint32_t* address) {
    *address = 0;
    GUARDED(*address = EXPORT_MALLOC(&instance->module, bytes));
}

wasm_rt_trap_t rnnoise_wasm_free_block(RnnoiseWasm* instance, uint32_t address) {
    GUARDED(EXPORT_FREE(&instance->module, address));
}

wasm_rt_trap_t rnnoise_wasm_process_frame(RnnoiseWasm* instance, uint32_t state, uint32_t output,
                                          uint32_t input, float* voiceProbability) {
    *voiceProbability = 0.0f;
    GUARDED(*voiceProbability = EXPORT_RNNOISE_PROCESS_FRAME(&instance->module, state, output, input));
}

uint8_t* rnnoise_wasm_memory(RnnoiseWasm* instance, uint32_t address, uint32_t bytes) {
    const wasm_rt_memory_t* memory = &instance->module.w2c_c;
    if ((uint64_t)address + bytes > memory->size) {
        return NULL;
    }
    return memory->data + address;
}

// emscripten_resize_heap(requestedSize), as the package's own loader does it: grow by at least
// 20% (less on each retry), never past the heap limit. Returns 1 when the memory grew.
u32 Z_aZ_a(struct Z_a_instance_t* imports, u32 requested) {
    wasm_rt_memory_t* memory = &imports->module->w2c_c;
    const uint64_t old_size = memory->size;
    if (requested > MAX_HEAP_BYTES) {
        return 0;
    }
    for (int cut_down = 1; cut_down <= 4; cut_down *= 2) {
        double over_grown = (double)old_size * (1.0 + 0.2 / cut_down);
        if (over_grown > (double)requested + 100663296.0) {
            over_grown = (double)requested + 100663296.0;
        }
        uint64_t wanted = (uint64_t)over_grown > requested ? (uint64_t)over_grown : requested;
        wanted = (wanted + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
        if (wanted > MAX_HEAP_BYTES) {
            wanted = MAX_HEAP_BYTES;
        }
        if (wanted <= old_size) {
            return 1;
        }
        if (wasm_rt_grow_memory(memory, (uint32_t)((wanted - old_size + PAGE_BYTES - 1) / PAGE_BYTES)) !=
            UINT32_MAX) {
            return 1;
        }
    }
    return 0;
}

// emscripten_memcpy_big(dest, src, num): a copy inside the module's memory.
void Z_aZ_b(struct Z_a_instance_t* imports, u32 dest, u32 src, u32 num) {
    wasm_rt_memory_t* memory = &imports->module->w2c_c;
    if ((uint64_t)dest + num > memory->size || (uint64_t)src + num > memory->size) {
        wasm_rt_trap(WASM_RT_TRAP_OOB);
    }
    memmove(memory->data + dest, memory->data + src, num);
}
