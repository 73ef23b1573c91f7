#pragma once

// Traps of the translated RNNoise module end the guarded call on the thread that made it: each
// thread has its own jump target, so two denoisers on two threads never see each other's traps.

#include <setjmp.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes `target` the calling thread's jump target and returns the previous one (guarded calls
// may nest). A trap jumps there with the trap code as setjmp's value.
jmp_buf* zephrin_wasm_set_trap_target(jmp_buf* target);

#ifdef __cplusplus
}
#endif
