/* What the C runtime's start-up code and static library would bring to the
   DLL, and no more: MinGW's would add TLS callbacks, a table of static
   constructors and atexit handling that the agent has no use for, and none
   of its libraries exist for every processor.

   - The entry point, DllMainCRTStartup, which the linker takes by default:
     on the process's first load of the DLL, before the VM can look up
     Agent_OnLoad, it seeds the stack protector's guard.
   - The stack protector's guard and its failure call, which ends the process
     at once with STATUS_STACK_BUFFER_OVERRUN (a fast fail, as MSVC's /GS).
   - printf and fprintf, which the Universal CRT only has as
     __stdio_common_vfprintf (its headers make them inline for MSVC).

   Built without the stack protector itself: its functions run before the
   guard is set, or when it has failed. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

uintptr_t __stack_chk_guard;

__attribute__((noreturn)) void __stack_chk_fail(void) {
#if defined(__aarch64__)
    register unsigned code __asm__("x0") = FAST_FAIL_STACK_COOKIE_CHECK_FAILURE;
    __asm__ volatile("brk #0xF003" : : "r"(code));
#else
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));
#endif
    __builtin_unreachable();
}

/* Per process, as MSVC's CRT seeds its cookie: the time, the process and
   thread ids, the performance counter and an address (ASLR), mixed so that
   each reaches the high half of a 64-bit guard too. */
static void SeedGuard(void) {
    FILETIME time;
    LARGE_INTEGER counter;
    uintptr_t guard;
    const unsigned half = sizeof guard * 4;
    GetSystemTimeAsFileTime(&time);
    QueryPerformanceCounter(&counter);
    guard = (uintptr_t)&guard ^ GetCurrentProcessId() ^ ((uintptr_t)GetCurrentThreadId() << 16);
    guard ^= ((uintptr_t)time.dwHighDateTime << half) ^ time.dwLowDateTime;
    guard ^= (uintptr_t)counter.QuadPart ^ ((uintptr_t)counter.LowPart << half);
    __stack_chk_guard = guard != 0 ? guard : (uintptr_t)0x2b992ddfu;
}

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) SeedGuard();
    return TRUE;
}

#ifdef _UCRT
int __cdecl printf(const char *format, ...) {
    va_list arguments;
    int written;
    va_start(arguments, format);
    written = __stdio_common_vfprintf(_CRT_INTERNAL_LOCAL_PRINTF_OPTIONS, stdout, format, NULL, arguments);
    va_end(arguments);
    return written;
}

int __cdecl fprintf(FILE *stream, const char *format, ...) {
    va_list arguments;
    int written;
    va_start(arguments, format);
    written = __stdio_common_vfprintf(_CRT_INTERNAL_LOCAL_PRINTF_OPTIONS, stream, format, NULL, arguments);
    va_end(arguments);
    return written;
}
#endif
