# Everything that the target implies, derived from the system and processor
# that the toolchain sets (CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR,
# CMAKE_OSX_ARCHITECTURES). Every other file asks these variables; none tests
# a word size or a processor name itself.
#
#   TOLVARIN_OS, TOLVARIN_ARCH  linux|macos|windows, x86|x86_64|arm64|armhf|
#                               ppc64le|s390x|riscv64|universal
#   TOLVARIN_PLATFORM           the package's platform tag, e.g. linux-x86
#   TOLVARIN_LIBRARY_NAME       the library's file name: libtolvarin.so, or
#                               tolvarin.dll (what -agentlib:tolvarin finds)
#   TOLVARIN_LIBRARY_DIR        its folder in the package: lib, or bin
#   TOLVARIN_DEBUG_NAME         its debug file's name beside it
#   TOLVARIN_ARCHIVE            the package's archive format: tar.gz, or zip
#   TOLVARIN_EXPORTS            the symbols the library must export, exactly
#   TOLVARIN_IMPORTS            the symbols it must import, exactly (without
#                               ELF version suffixes)
#   TOLVARIN_IMPORT_DLLS        the DLLs a Windows build imports them from
#   TOLVARIN_PE_MACHINE, TOLVARIN_PE_LINK_OPTIONS
#                               a Windows build's machine (llvm-readobj's name)
#                               and the linker options it needs: hardening, and
#                               on x86 the export names without their @N
#   TOLVARIN_DLLTOOL_MACHINE    llvm-dlltool's name for the processor
#   TOLVARIN_STDCALL            JNICALL is __stdcall (32-bit x86 Windows)
#   TOLVARIN_MINGW_LIB          Debian's MinGW libraries for the processor,
#                               for test programs only (none for arm64)
#   TOLVARIN_HARDENING_FLAGS    the hardening compile flags, as Debian builds
#                               its packages where that costs no user
#   TOLVARIN_CANARY             whether that includes the stack protector
#   TOLVARIN_GLIBC_FLOOR        the newest glibc symbol version an ELF build
#                               may need, so that it loads on every glibc
#                               Linux still in use
#   TOLVARIN_ELF_CLASS, TOLVARIN_ELF_MACHINE, TOLVARIN_ELF_MACHINE_NAME,
#   TOLVARIN_ELF_DATA           what the ELF header must say (readelf's text
#                               for the name and the byte order; the number
#                               for VM discovery)
#   TOLVARIN_MACHO_CPUS         the Mach-O CPU type of each slice (llvm-objdump)
#   (what runs on this host, and the VMs: cmake/host.cmake, included at the end)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _cpu)
string(TOLOWER "${CMAKE_HOST_SYSTEM_PROCESSOR}" _host_cpu)

function(_tolvarin_arch cpu out)
    if(cpu MATCHES "^(x86_64|amd64)$")
        set(${out} x86_64 PARENT_SCOPE)
    elseif(cpu MATCHES "^(i[3-6]86|x86)$")
        set(${out} x86 PARENT_SCOPE)
    elseif(cpu MATCHES "^(aarch64|arm64)$")
        set(${out} arm64 PARENT_SCOPE)
    elseif(cpu MATCHES "^(arm|armv7l|armhf)$")
        set(${out} armhf PARENT_SCOPE)
    elseif(cpu MATCHES "^(ppc64le|powerpc64le)$")
        set(${out} ppc64le PARENT_SCOPE)
    elseif(cpu MATCHES "^(s390x|riscv64)$")
        set(${out} ${cpu} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

_tolvarin_arch("${_cpu}" TOLVARIN_ARCH)
_tolvarin_arch("${_host_cpu}" _host_arch)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(TOLVARIN_OS linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(TOLVARIN_OS windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    set(TOLVARIN_OS macos)
    list(LENGTH CMAKE_OSX_ARCHITECTURES _slices)
    if(_slices GREATER 1)
        set(TOLVARIN_ARCH universal)
    elseif(_slices EQUAL 1)
        _tolvarin_arch("${CMAKE_OSX_ARCHITECTURES}" TOLVARIN_ARCH)
    endif()
else()
    message(FATAL_ERROR "tolvarin builds for Linux, macOS and Windows, not ${CMAKE_SYSTEM_NAME}")
endif()
if(NOT TOLVARIN_ARCH)
    message(FATAL_ERROR "tolvarin builds for x86, x86-64, arm64, armhf, ppc64le, s390x and riscv64,"
                        " not ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(TOLVARIN_PLATFORM "${TOLVARIN_OS}-${TOLVARIN_ARCH}")
if(TOLVARIN_OS STREQUAL "windows")
    set(TOLVARIN_LIBRARY_NAME tolvarin.dll)
    set(TOLVARIN_LIBRARY_DIR bin)
    set(TOLVARIN_DEBUG_NAME tolvarin.pdb)
    set(TOLVARIN_ARCHIVE zip)
else()
    set(TOLVARIN_LIBRARY_NAME libtolvarin.so)
    set(TOLVARIN_LIBRARY_DIR lib)
    set(TOLVARIN_DEBUG_NAME libtolvarin.so.debug)
    if(TOLVARIN_OS STREQUAL "macos")
        set(TOLVARIN_DEBUG_NAME libtolvarin.so.dSYM)
    endif()
    set(TOLVARIN_ARCHIVE tar.gz)
endif()

# Hardening: the stack protector (-fstack-protector-strong) everywhere but on
# arm64, armhf and riscv64 Linux, where glibc keeps the canary in its dynamic
# loader (__stack_chk_guard in ld-linux-aarch64.so.1, ld-linux-armhf.so.3,
# ld-linux-riscv64-lp64d.so.1): the library would need that beside libc.so.6,
# which musl does not provide (on x86, ppc64le and s390x the guard is in the
# thread control block). On arm64, branch protection (PAC and BTI) as Debian
# builds its arm64 packages; armhf and riscv64 have no such flag. No
# _FORTIFY_SOURCE: it turns printf into __printf_chk, which only glibc has.
if(TOLVARIN_OS STREQUAL "linux" AND TOLVARIN_ARCH STREQUAL "arm64")
    set(TOLVARIN_CANARY OFF)
    set(TOLVARIN_HARDENING_FLAGS -mbranch-protection=standard)
elseif(TOLVARIN_OS STREQUAL "linux" AND TOLVARIN_ARCH MATCHES "^(armhf|riscv64)$")
    set(TOLVARIN_CANARY OFF)
    set(TOLVARIN_HARDENING_FLAGS "")
else()
    set(TOLVARIN_CANARY ON)
    set(TOLVARIN_HARDENING_FLAGS -fstack-protector-strong)
endif()

# What the library exports and imports: the C library's functions and
# streams, and the stack protector's failure call (on macOS its guard too).
# The C start-up files of an ELF build add weak imports of their own. A
# Windows build takes the streams from the Universal CRT, as the VM does, and
# seeds its own stack guard with four KERNEL32 calls (windows/crt.c).
set(TOLVARIN_IMPORT_DLLS "")
set(TOLVARIN_PE_MACHINE "")
set(TOLVARIN_PE_LINK_OPTIONS "")
set(TOLVARIN_STDCALL OFF)
set(TOLVARIN_MINGW_LIB "")
if(TOLVARIN_OS STREQUAL "windows")
    set(TOLVARIN_EXPORTS Agent_OnLoad)
    set(TOLVARIN_IMPORTS __acrt_iob_func __stdio_common_vfprintf fflush fwrite puts
        GetCurrentProcessId GetCurrentThreadId GetSystemTimeAsFileTime QueryPerformanceCounter)
    set(TOLVARIN_IMPORT_DLLS api-ms-win-crt-stdio-l1-1-0.dll KERNEL32.dll)
    set(TOLVARIN_WEAK_IMPORTS "")
    # ASLR and DEP, as Microsoft's linker sets them by default.
    set(TOLVARIN_PE_LINK_OPTIONS --dynamicbase --nxcompat)
    if(TOLVARIN_ARCH STREQUAL "x86_64")
        set(TOLVARIN_PE_MACHINE IMAGE_FILE_MACHINE_AMD64)
        set(TOLVARIN_DLLTOOL_MACHINE i386:x86-64)
        set(TOLVARIN_MINGW_LIB /usr/x86_64-w64-mingw32/lib)
        list(APPEND TOLVARIN_PE_LINK_OPTIONS --high-entropy-va)
    elseif(TOLVARIN_ARCH STREQUAL "arm64")
        set(TOLVARIN_PE_MACHINE IMAGE_FILE_MACHINE_ARM64)
        set(TOLVARIN_DLLTOOL_MACHINE arm64)
        list(APPEND TOLVARIN_PE_LINK_OPTIONS --high-entropy-va)
    elseif(TOLVARIN_ARCH STREQUAL "x86")
        # JNICALL is __stdcall there: the compiler's _Agent_OnLoad@12 is
        # exported as Agent_OnLoad, the name a 32-bit VM looks up.
        set(TOLVARIN_PE_MACHINE IMAGE_FILE_MACHINE_I386)
        set(TOLVARIN_DLLTOOL_MACHINE i386)
        set(TOLVARIN_MINGW_LIB /usr/i686-w64-mingw32/lib)
        set(TOLVARIN_STDCALL ON)
        list(APPEND TOLVARIN_PE_LINK_OPTIONS --kill-at)
    else()
        message(FATAL_ERROR "tolvarin builds for Windows on x86, x86-64 and arm64, not ${TOLVARIN_ARCH}")
    endif()
elseif(TOLVARIN_OS STREQUAL "linux")
    set(TOLVARIN_EXPORTS Agent_OnLoad)
    set(TOLVARIN_IMPORTS fflush fprintf fwrite printf puts stderr stdout)
    if(TOLVARIN_CANARY)
        list(APPEND TOLVARIN_IMPORTS __stack_chk_fail)
    endif()
    set(TOLVARIN_WEAK_IMPORTS _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable __cxa_finalize)
    # RISC-V's start-up files have no profiling hook.
    if(NOT TOLVARIN_ARCH STREQUAL "riscv64")
        list(APPEND TOLVARIN_WEAK_IMPORTS __gmon_start__)
    endif()
else()
    set(TOLVARIN_EXPORTS _Agent_OnLoad)
    set(TOLVARIN_IMPORTS ___stack_chk_fail ___stack_chk_guard ___stderrp ___stdoutp _fflush _fprintf
        _fwrite _printf _puts dyld_stub_binder)
    set(TOLVARIN_WEAK_IMPORTS "")
endif()
# The floor is glibc 2.17 (2012), or the processor's first glibc where that
# is newer: riscv64's symbols all start at 2.27.
set(TOLVARIN_GLIBC_FLOOR 2.17)
if(TOLVARIN_ARCH STREQUAL "riscv64")
    set(TOLVARIN_GLIBC_FLOOR 2.27)
endif()

# The file's header.
set(TOLVARIN_ELF_CLASS "")
set(TOLVARIN_ELF_MACHINE 0)
set(TOLVARIN_ELF_MACHINE_NAME "")
set(TOLVARIN_ELF_DATA "little endian")
if(TOLVARIN_ARCH STREQUAL "x86_64")
    set(_elf ELF64 62 "Advanced Micro Devices X86-64")
    set(TOLVARIN_MACHO_CPUS X86_64)
elseif(TOLVARIN_ARCH STREQUAL "x86")
    set(_elf ELF32 3 "Intel 80386")
elseif(TOLVARIN_ARCH STREQUAL "arm64")
    set(_elf ELF64 183 "AArch64")
    set(TOLVARIN_MACHO_CPUS ARM64)
elseif(TOLVARIN_ARCH STREQUAL "armhf")
    set(_elf ELF32 40 "ARM")
elseif(TOLVARIN_ARCH STREQUAL "ppc64le")
    set(_elf ELF64 21 "PowerPC64")
elseif(TOLVARIN_ARCH STREQUAL "s390x")
    set(_elf ELF64 22 "IBM S/390")
    set(TOLVARIN_ELF_DATA "big endian")
elseif(TOLVARIN_ARCH STREQUAL "riscv64")
    set(_elf ELF64 243 "RISC-V")
elseif(TOLVARIN_ARCH STREQUAL "universal")
    set(TOLVARIN_MACHO_CPUS X86_64 ARM64)
endif()
if(TOLVARIN_OS STREQUAL "linux")
    list(GET _elf 0 TOLVARIN_ELF_CLASS)
    list(GET _elf 1 TOLVARIN_ELF_MACHINE)
    list(GET _elf 2 TOLVARIN_ELF_MACHINE_NAME)
    set(TOLVARIN_MACHO_CPUS "")
else()
    if(TOLVARIN_OS STREQUAL "windows")
        set(TOLVARIN_MACHO_CPUS "")
    endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/host.cmake)
