# Everything that the target implies: its row of the table of targets
# (cmake/targets.txt), found by the system and processor that the toolchain
# sets (CMAKE_SYSTEM_NAME, TOLVARIN_PROCESSOR; without a preset,
# CMAKE_SYSTEM_PROCESSOR and CMAKE_OSX_ARCHITECTURES), and what each system
# implies. Every other file asks these variables; none tests a word size or a
# processor name itself.
#
#   TOLVARIN_OS, TOLVARIN_ARCH  linux|macos|windows, x86|x86_64|arm64|armhf|
#                               ppc64le|s390x|riscv64|universal
#   TOLVARIN_PLATFORM           the row's target: the package's platform tag,
#                               e.g. linux-x86
#   TOLVARIN_DEBIAN_ARCH        Debian's name of the processor (Linux)
#   TOLVARIN_TARGET_EMULATOR    how its programs run on an x86-64 Linux host:
#                               native, a command line, loader, or empty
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

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(TOLVARIN_OS linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(TOLVARIN_OS windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    set(TOLVARIN_OS macos)
else()
    message(FATAL_ERROR "tolvarin builds for Linux, macOS and Windows, not ${CMAKE_SYSTEM_NAME}")
endif()
if(DEFINED TOLVARIN_PROCESSOR)
    set(_processor ${TOLVARIN_PROCESSOR})
else()
    tolvarin_processor("${CMAKE_SYSTEM_PROCESSOR}" _processor)
    list(LENGTH CMAKE_OSX_ARCHITECTURES _slices)
    if(TOLVARIN_OS STREQUAL "macos" AND _slices GREATER 1)
        set(_processor universal)
    elseif(TOLVARIN_OS STREQUAL "macos" AND _slices EQUAL 1)
        tolvarin_processor("${CMAKE_OSX_ARCHITECTURES}" _processor)
    endif()
endif()
tolvarin_target_row(${TOLVARIN_OS} "${_processor}" _target)
if(NOT _target_TARGET)
    message(FATAL_ERROR "no ${CMAKE_SYSTEM_NAME} target for ${_processor} in ${TOLVARIN_TARGETS}")
endif()
string(REGEX REPLACE "^[^-]*-" "" TOLVARIN_ARCH ${_target_TARGET})
set(TOLVARIN_DEBIAN_ARCH "${_target_DEBIAN}")
set(TOLVARIN_TARGET_EMULATOR "${_target_EMULATOR}")
set(TOLVARIN_PLATFORM ${_target_TARGET})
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

# Hardening: the row's flags.
set(TOLVARIN_HARDENING_FLAGS ${_target_HARDENING})
set(TOLVARIN_CANARY OFF)
if("-fstack-protector-strong" IN_LIST TOLVARIN_HARDENING_FLAGS)
    set(TOLVARIN_CANARY ON)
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
set(TOLVARIN_ELF_CLASS "")
set(TOLVARIN_ELF_MACHINE 0)
set(TOLVARIN_ELF_MACHINE_NAME "")
set(TOLVARIN_ELF_DATA "")
set(TOLVARIN_MACHO_CPUS "")
set(TOLVARIN_GLIBC_FLOOR "${_target_GLIBC}")
if(TOLVARIN_OS STREQUAL "windows")
    set(TOLVARIN_EXPORTS Agent_OnLoad)
    set(TOLVARIN_IMPORTS __acrt_iob_func __stdio_common_vfprintf fflush fwrite puts
        GetCurrentProcessId GetCurrentThreadId GetSystemTimeAsFileTime QueryPerformanceCounter)
    set(TOLVARIN_IMPORT_DLLS api-ms-win-crt-stdio-l1-1-0.dll KERNEL32.dll)
    set(TOLVARIN_WEAK_IMPORTS "")
    # ASLR and DEP, as Microsoft's linker sets them by default, and a 64-bit
    # file's high-entropy ASLR. Where JNICALL is __stdcall, the compiler's
    # _Agent_OnLoad@12 is exported as Agent_OnLoad, the name a 32-bit VM
    # looks up.
    list(GET _target_FILE 0 _format)
    list(GET _target_FILE 1 TOLVARIN_PE_MACHINE)
    list(GET _target_FILE 2 TOLVARIN_DLLTOOL_MACHINE)
    set(TOLVARIN_PE_LINK_OPTIONS --dynamicbase --nxcompat)
    if(_format STREQUAL "PE32+")
        list(APPEND TOLVARIN_PE_LINK_OPTIONS --high-entropy-va)
    endif()
    if("__stdcall" IN_LIST _target_FILE)
        set(TOLVARIN_STDCALL ON)
        list(APPEND TOLVARIN_PE_LINK_OPTIONS --kill-at)
    endif()
    string(REGEX REPLACE "-.*" "" _cpu ${_target_TRIPLE})
    if(EXISTS /usr/${_cpu}-w64-mingw32/lib)
        set(TOLVARIN_MINGW_LIB /usr/${_cpu}-w64-mingw32/lib)
    endif()
elseif(TOLVARIN_OS STREQUAL "linux")
    set(TOLVARIN_EXPORTS Agent_OnLoad)
    set(TOLVARIN_IMPORTS fflush fprintf fwrite printf puts stderr stdout)
    if(TOLVARIN_CANARY)
        list(APPEND TOLVARIN_IMPORTS __stack_chk_fail)
    endif()
    set(TOLVARIN_WEAK_IMPORTS _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable __cxa_finalize)
    if(NOT "no __gmon_start__" IN_LIST _target_FILE)
        list(APPEND TOLVARIN_WEAK_IMPORTS __gmon_start__)
    endif()
    list(GET _target_FILE 0 TOLVARIN_ELF_CLASS)
    list(GET _target_FILE 1 TOLVARIN_ELF_MACHINE)
    list(GET _target_FILE 2 TOLVARIN_ELF_MACHINE_NAME)
    list(GET _target_FILE 3 TOLVARIN_ELF_DATA)
else()
    set(TOLVARIN_EXPORTS _Agent_OnLoad)
    set(TOLVARIN_IMPORTS ___stack_chk_fail ___stack_chk_guard ___stderrp ___stdoutp _fflush _fprintf
        _fwrite _printf _puts dyld_stub_binder)
    set(TOLVARIN_WEAK_IMPORTS "")
    list(GET _target_FILE 1 _cpus)
    string(REPLACE " " ";" TOLVARIN_MACHO_CPUS "${_cpus}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/host.cmake)
