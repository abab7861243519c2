# Linux for the processor TOLVARIN_PROCESSOR (set by the preset: x86_64, i686,
# aarch64, armv7l, ppc64le, s390x or riscv64) with GCC. Nothing to set for the
# host's own processor; 32-bit x86 on an x86-64 host with the multilib GCC
# (Debian: g++-12-multilib); any other with Debian's cross GCC
# (g++-<triple>), its programs run under qemu-user: arm64's with the
# multiarch arm64 C library (-L /), the others' with the cross GCC's own C
# library (-L /usr/<triple>; LD_LIBRARY_PATH=/lib keeps the loader there and
# off any multiarch copy of the host).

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
    return()
endif()

# processor: GNU triple, qemu-user's name for it
set(_aarch64 aarch64-linux-gnu aarch64)
set(_armv7l arm-linux-gnueabihf arm)
set(_ppc64le powerpc64le-linux-gnu ppc64le)
set(_s390x s390x-linux-gnu s390x)
set(_riscv64 riscv64-linux-gnu riscv64)
if(NOT DEFINED _${TOLVARIN_PROCESSOR})
    message(FATAL_ERROR "no Linux toolchain for ${TOLVARIN_PROCESSOR} on ${CMAKE_HOST_SYSTEM_PROCESSOR}")
endif()
list(GET _${TOLVARIN_PROCESSOR} 0 _triple)
list(GET _${TOLVARIN_PROCESSOR} 1 _qemu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
if(TOLVARIN_PROCESSOR STREQUAL "aarch64")
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${_qemu} -L /usr/${_triple} -E LD_LIBRARY_PATH=/lib)
endif()
# Libraries and headers of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} /usr/lib/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
