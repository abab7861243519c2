/* The stack protector at work in a DLL built as the agent is (with
   windows/crt.c): Smash writes past a stack buffer, and its return must end
   the process with STATUS_STACK_BUFFER_OVERRUN. Guard shows the guard that
   the DLL's entry point seeded. */
#include <stddef.h>
#include <stdint.h>

extern uintptr_t __stack_chk_guard;

__declspec(dllexport) int Smash(int length);
__declspec(dllexport) uintptr_t Guard(void);

__declspec(dllexport) int Smash(int length) {
    char buffer[8];
    char *volatile out = buffer;  /* opaque to the compiler's bounds checks */
    int i;
    for (i = 0; i < length; ++i) out[i] = (char)('a' + i % 26);
    return out[0];
}

__declspec(dllexport) uintptr_t Guard(void) { return __stack_chk_guard; }
