/* The fake VM for a Windows build of the agent, run under Wine by
   wine_test.cpp, which reads its standard output and standard error through
   pipes on the Linux side. Built against the Universal CRT, as a Windows VM
   is, so that the agent's stdout is this program's stdout; with its own entry
   point, so that no MinGW start-up code runs.

     windows_runner scenario LIBRARY NAME
         Loads LIBRARY (LoadLibrary), finds Agent_OnLoad (GetProcAddress) and
         calls it with the fake VM of scenario NAME (scenarios.h), whose
         tables serve only GetEnv, AddCapabilities and SetNativeMethodPrefix.
         Around the call it writes "runner: before" and "runner: after" with
         printf to the fully buffered stdout, and after the call a "|"
         straight to the stdout handle, past the buffer: the "|" stands
         before the agent's lines if it flushed them, and the agent's lines
         stand between the two of this program's if they share its buffer.
         Exits 0 if the result and the calls are the scenario's; else says
         what differs on stderr and exits 1. On 32-bit x86 the call is made
         by an assembly caller that checks the stack pointer: a __stdcall
         callee pops its 12 bytes of arguments.
     windows_runner exports LIBRARY
         Prints the names in the loaded image's export directory, a line each.
     windows_runner overflow LIBRARY
         Runs "windows_runner smash LIBRARY" as a child and prints its exit
         code, as Windows reports it (GetExitCodeProcess), e.g. 0xc0000409.
     windows_runner smash LIBRARY
         Calls LIBRARY's Smash, which overflows a stack buffer.
     windows_runner guard LIBRARY
         Prints the stack guard that LIBRARY's Guard returns.

   An unknown slot of the fake VM ends the program with exit code 3, naming
   the slot's table and index. An unhandled exception ends it with the
   exception's code as its exit code, without starting Wine's debugger. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <jni.h>
#include <jvmti.h>

#include "fake_vm_c.h"

int __cdecl _configure_narrow_argv(int mode);

/* The traps: the number of arguments is unknown, so they end the process
   rather than return. */
static void trap_invoke(void) {
    fputs("the agent called a slot of the JNI invocation interface that the fake VM does not serve\n", stderr);
    fflush(stderr);
    ExitProcess(3);
}

static void trap_jvmti(void) {
    fputs("the agent called a JVM TI function that the fake VM does not serve\n", stderr);
    fflush(stderr);
    ExitProcess(3);
}

#if defined(__i386__)
/* Calls entry(vm, options, reserved) as a 32-bit VM does, and returns how
   far the stack pointer moved across the call: 0 when the callee popped its
   12 bytes of arguments (__stdcall), -12 when it left them (cdecl). */
int checked_call(on_load_fn entry, JavaVM *vm, char *options, void *reserved, jint *result);
__asm__(".globl _checked_call\n"
        "_checked_call:\n"
        "  pushl %ebp\n"
        "  movl %esp, %ebp\n"
        "  pushl %esi\n"
        "  movl %esp, %esi\n"
        "  pushl 20(%ebp)\n"
        "  pushl 16(%ebp)\n"
        "  pushl 12(%ebp)\n"
        "  call *8(%ebp)\n"
        "  movl 24(%ebp), %ecx\n"
        "  movl %eax, (%ecx)\n"
        "  movl %esp, %eax\n"
        "  subl %esi, %eax\n"
        "  movl %esi, %esp\n"
        "  popl %esi\n"
        "  popl %ebp\n"
        "  ret\n");
#endif

static HMODULE load(const char *path) {
    HMODULE library = LoadLibraryA(path);
    if (library == NULL) {
        fprintf(stderr, "%s: LoadLibrary failed, error %lu\n", path, (unsigned long)GetLastError());
        exit(1);
    }
    return library;
}

static FARPROC entry(HMODULE library, const char *path, const char *name) {
    FARPROC found = GetProcAddress(library, name);
    if (found == NULL) {
        fprintf(stderr, "%s: no %s\n", path, name);
        exit(1);
    }
    return found;
}

static int run_scenario(const char *path, const char *name) {
    size_t i;
    const DWORD bar_size = 1;
    DWORD written;
    jint result;
    int moved = 0, ok;
    on_load_fn on_load;
    for (i = 0; i < sizeof tolvarin_scenarios / sizeof *tolvarin_scenarios; ++i) {
        if (strcmp(tolvarin_scenarios[i].name, name) == 0) scenario = &tolvarin_scenarios[i];
    }
    if (scenario == NULL) {
        fprintf(stderr, "no scenario %s\n", name);
        return 2;
    }
    serve_only(trap_invoke, trap_jvmti);
    on_load = (on_load_fn)(void (*)(void))entry(load(path), path, "Agent_OnLoad");

    setvbuf(stdout, NULL, _IOFBF, 4096);
    printf("runner: before\n");
#if defined(__i386__)
    moved = checked_call(on_load, &vm, NULL, NULL, &result);
#else
    result = on_load(&vm, NULL, NULL);
#endif
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "|", bar_size, &written, NULL);
    printf("runner: after\n");
    fflush(stdout);

    ok = result == scenario->result && strcmp(calls, scenario->calls) == 0 && moved == 0;
    if (!ok) {
        fprintf(stderr, "result %ld (expected %ld)\ncalls [%s]\nexpected [%s]\n", (long)result,
                (long)scenario->result, calls, scenario->calls);
        if (moved != 0) {
            fprintf(stderr, "the stack pointer moved by %d bytes across the call: Agent_OnLoad %s\n", moved,
                    moved < 0 ? "left its arguments on the stack (not __stdcall)" : "popped more than its arguments");
        }
        return 1;
    }
    return 0;
}

static int print_exports(const char *path) {
    const unsigned char *base = (const unsigned char *)load(path);
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY *directory = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const IMAGE_EXPORT_DIRECTORY *exports;
    const DWORD *names;
    DWORD i;
    if (directory->Size == 0) return 0;
    exports = (const IMAGE_EXPORT_DIRECTORY *)(base + directory->VirtualAddress);
    names = (const DWORD *)(base + exports->AddressOfNames);
    for (i = 0; i < exports->NumberOfNames; ++i) printf("%s\n", (const char *)(base + names[i]));
    return 0;
}

static LONG WINAPI end_with_code(EXCEPTION_POINTERS *exception) {
    (void)exception;
    return EXCEPTION_EXECUTE_HANDLER;  /* the process ends with the exception's code */
}

static int run_child(const char *self, const char *mode, const char *path) {
    char command[2048];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 0;
    snprintf(command, sizeof command, "\"%s\" %s \"%s\"", self, mode, path);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "CreateProcess failed, error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    printf("exit code 0x%08lx\n", (unsigned long)code);
    return 0;
}

static int run(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "scenario") == 0) return run_scenario(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "exports") == 0) return print_exports(argv[2]);
    if (argc == 3 && strcmp(argv[1], "overflow") == 0) return run_child(argv[0], "smash", argv[2]);
    if (argc == 3 && strcmp(argv[1], "smash") == 0) {
        int (*smash)(int) = (int (*)(int))(void (*)(void))entry(load(argv[2]), argv[2], "Smash");
        printf("Smash returned %d\n", smash(64));
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "guard") == 0) {
        uintptr_t (*guard)(void) = (uintptr_t(*)(void))(void (*)(void))entry(load(argv[2]), argv[2], "Guard");
        printf("guard 0x%llx\n", (unsigned long long)guard());
        return 0;
    }
    fputs("usage: windows_runner scenario LIBRARY NAME | exports LIBRARY | overflow LIBRARY\n", stderr);
    return 2;
}

void mainCRTStartup(void) {
    SetUnhandledExceptionFilter(end_with_code);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    _configure_narrow_argv(1);
    exit(run(*__p___argc(), *__p___argv()));
}
