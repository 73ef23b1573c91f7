// The wasm2c runtime: Debian's wasm-rt-impl.c, built here with our own settings instead of linking
// libwasm-rt-impl.a. That prebuilt one installs a process-wide SIGSEGV handler and counts call
// depth in a global that threads share. Here memory accesses are bounds-checked in the translated
// code (WASM_RT_MEMCHECK_SIGNAL_HANDLER=0), there is no depth counter
// (WASM_RT_USE_STACK_DEPTH_COUNT=0), traps jump to the calling thread's own target
// (WASM_RT_TRAP_HANDLER), and a failed allocation traps instead of leaving a null memory behind.
// The settings come from the target's compile definitions, which the translated module shares.

#include "wasm_trap.h"

#include <stdlib.h>
#include <wasm-rt.h>

WASM_RT_NO_RETURN void zephrin_wasm_trap(wasm_rt_trap_t code);

static void* calloc_or_trap(size_t count, size_t size);

#define calloc calloc_or_trap
#include WASM_RT_IMPL_SOURCE
#undef calloc

static _Thread_local jmp_buf* trap_target;

jmp_buf* zephrin_wasm_set_trap_target(jmp_buf* target) {
    jmp_buf* previous = trap_target;
    trap_target = target;
    return previous;
}

void zephrin_wasm_trap(wasm_rt_trap_t code) {
    if (!trap_target) {
        // Only guarded calls enter the module; a trap anywhere else is a bug of ours.
        abort();
    }
    longjmp(*trap_target, (int)code);
}

static void* calloc_or_trap(size_t count, size_t size) {
    void* memory = calloc(count, size);
    if (!memory && count && size) {
        zephrin_wasm_trap(WASM_RT_TRAP_EXHAUSTION);
    }
    return memory;
}
