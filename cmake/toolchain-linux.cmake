# Linux for the processor TOLVARIN_PROCESSOR (set by the preset: x86_64, i686
# or aarch64) with GCC. Nothing to set for the host's own processor; 32-bit
# x86 on an x86-64 host with the multilib GCC (Debian: g++-12-multilib);
# aarch64 elsewhere with Debian's cross GCC (g++-aarch64-linux-gnu), its
# programs run under qemu-user with the multiarch arm64 C library (-L /).

# The preset's choices reach try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_PROCESSOR TOLVARIN_LLVM_SUFFIX)
if(TOLVARIN_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    return()
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVARIN_PROCESSOR})
if(TOLVARIN_PROCESSOR MATCHES "^i[3-6]86$" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CMAKE_C_COMPILER gcc)
    set(CMAKE_CXX_COMPILER g++)
    foreach(_flags C_FLAGS CXX_FLAGS EXE_LINKER_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS)
        set(CMAKE_${_flags}_INIT -m32)
    endforeach()
elseif(TOLVARIN_PROCESSOR STREQUAL "aarch64")
    set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
    set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
    # Libraries and headers of the target only; programs of the host.
    set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
else()
    message(FATAL_ERROR "no Linux toolchain for ${TOLVARIN_PROCESSOR} on ${CMAKE_HOST_SYSTEM_PROCESSOR}")
endif()
