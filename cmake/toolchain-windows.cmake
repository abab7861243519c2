# Windows for the processor TOLVARIN_PROCESSOR (set by the preset), from its
# row of the table of targets (cmake/targets.txt): clang and lld (version suffix TOLVARIN_LLVM_SUFFIX) in
# MinGW mode, with Debian's MinGW-w64 headers (mingw-w64-x86-64-dev, the same
# for every processor) for the Universal CRT. Nothing of MinGW's libraries or
# start-up code is linked: windows/crt.c stands in for the start-up code, and
# the import libraries are made from windows/lib/*.def (cmake/windows.cmake).

# The preset's choices reach try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_PROCESSOR TOLVARIN_LLVM_SUFFIX)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
tolvarin_toolchain_target(windows Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVARIN_PROCESSOR})

set(_suffix "${TOLVARIN_LLVM_SUFFIX}")
set(CMAKE_C_COMPILER clang${_suffix})
set(CMAKE_CXX_COMPILER clang++${_suffix})
set(CMAKE_C_COMPILER_TARGET ${_target_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_C_COMPILER_TARGET})
set(CMAKE_SYSROOT /usr/x86_64-w64-mingw32)
# The Universal CRT, with the C runtime's own printf (not MinGW's).
foreach(_flags C_FLAGS CXX_FLAGS)
    set(CMAKE_${_flags}_INIT "-D_UCRT -D__MSVCRT_VERSION__=0x0E00 -D__USE_MINGW_ANSI_STDIO=0")
endforeach()
foreach(_flags EXE_LINKER_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS)
    set(CMAKE_${_flags}_INIT "-fuse-ld=lld${_suffix} -nostdlib")
endforeach()
# Nothing is linked into a test program without the project's own import
# libraries and entry point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
find_program(CMAKE_AR NAMES llvm-ar${_suffix} llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib${_suffix} llvm-ranlib REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No default Windows libraries (kernel32, user32, ...): every import comes
# from a listed .def.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
