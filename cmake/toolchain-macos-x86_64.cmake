# macOS x86-64. On a Mac: Apple's toolchain and SDK. Elsewhere: a cross build
# with clang 14 and ld64.lld against the project's own minimal stand-in for
# the SDK (macos/sdk: the few declarations and libSystem symbols the agent
# uses), enough to build and check the library, not to run it.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_OSX_ARCHITECTURES x86_64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.12)

if(NOT CMAKE_HOST_APPLE)
    set(CMAKE_C_COMPILER clang-14)
    set(CMAKE_CXX_COMPILER clang++-14)
    set(CMAKE_C_COMPILER_TARGET x86_64-apple-macos10.12)
    set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos10.12)
    set(CMAKE_OSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../macos/sdk")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
    # Nothing can be linked into an executable or run here.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
    find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
    find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool-14 llvm-install-name-tool)
endif()
