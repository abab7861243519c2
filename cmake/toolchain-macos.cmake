# macOS for the processor TOLVARIN_PROCESSOR (set by the preset: x86_64). On a
# Mac: Apple's toolchain and SDK. Elsewhere: a cross build with clang and
# ld64.lld (version suffix TOLVARIN_LLVM_SUFFIX) against the project's own
# minimal stand-in for the SDK (macos/sdk: the few declarations and libSystem
# symbols the agent uses).

# The preset's choices reach try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_PROCESSOR TOLVARIN_LLVM_SUFFIX)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVARIN_PROCESSOR})
set(CMAKE_OSX_ARCHITECTURES ${TOLVARIN_PROCESSOR})
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.12)

if(NOT CMAKE_HOST_APPLE)
    set(_suffix "${TOLVARIN_LLVM_SUFFIX}")
    set(CMAKE_C_COMPILER clang${_suffix})
    set(CMAKE_CXX_COMPILER clang++${_suffix})
    set(CMAKE_C_COMPILER_TARGET ${TOLVARIN_PROCESSOR}-apple-macos${CMAKE_OSX_DEPLOYMENT_TARGET})
    set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_C_COMPILER_TARGET})
    set(CMAKE_OSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../macos/sdk")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
    # Nothing can be linked into an executable here.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    find_program(CMAKE_AR NAMES llvm-ar${_suffix} llvm-ar REQUIRED)
    find_program(CMAKE_RANLIB NAMES llvm-ranlib${_suffix} llvm-ranlib REQUIRED)
    find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool${_suffix} llvm-install-name-tool)
endif()
