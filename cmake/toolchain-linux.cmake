# Linux for the processor TOLVARIN_PROCESSOR (set by the preset), with GCC,
# from its row of the table of targets (cmake/targets.txt). Nothing to set for
# the host's own processor; 32-bit x86 on an x86-64 host with the multilib GCC
# (Debian: g++-12-multilib); any other with Debian's cross GCC (g++-<triple>),
# its programs run under the row's qemu-user command line.

# The preset's choices reach try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_PROCESSOR TOLVARIN_LLVM_SUFFIX)
if(TOLVARIN_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
tolvarin_toolchain_target(linux Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVARIN_PROCESSOR})
if(_target_EMULATOR STREQUAL "native" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CMAKE_C_COMPILER gcc)
    set(CMAKE_CXX_COMPILER g++)
    foreach(_flags C_FLAGS CXX_FLAGS EXE_LINKER_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS)
        set(CMAKE_${_flags}_INIT -m32)
    endforeach()
    return()
endif()

set(CMAKE_C_COMPILER ${_target_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${_target_TRIPLE}-g++)
if(_target_EMULATOR MATCHES "^qemu-")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_target_EMULATOR})
endif()
# Libraries and headers of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_target_TRIPLE} /usr/lib/${_target_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
