# macOS for the processor TOLVARIN_PROCESSOR (set by the preset: universal for
# both in one file), from its row of the table of targets (cmake/targets.txt):
# its slices, and in its triple the oldest macOS it loads on (a universal
# file's arm64 slice is raised to 11.0, the first for Apple Silicon, by the
# compiler). On a Mac: Apple's toolchain and SDK. Elsewhere: a cross build with
# clang and ld64.lld (version suffix TOLVARIN_LLVM_SUFFIX) against the
# project's own minimal stand-in for the SDK (macos/sdk: the few declarations
# and libSystem symbols the agent uses).

# The preset's choices reach try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVARIN_PROCESSOR TOLVARIN_LLVM_SUFFIX)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
tolvarin_toolchain_target(macos Darwin)
list(GET _target_FILE 1 _cpus)
string(TOLOWER "${_cpus}" _cpus)
string(REPLACE " " ";" CMAKE_OSX_ARCHITECTURES "${_cpus}")
string(REGEX REPLACE "^.*-macos" "" CMAKE_OSX_DEPLOYMENT_TARGET ${_target_TRIPLE})
list(GET CMAKE_OSX_ARCHITECTURES 0 CMAKE_SYSTEM_PROCESSOR)

if(NOT CMAKE_HOST_APPLE)
    set(_suffix "${TOLVARIN_LLVM_SUFFIX}")
    set(CMAKE_C_COMPILER clang${_suffix})
    set(CMAKE_CXX_COMPILER clang++${_suffix})
    set(CMAKE_C_COMPILER_TARGET ${_target_TRIPLE})
    set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_C_COMPILER_TARGET})
    set(CMAKE_OSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../macos/sdk")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
    # Nothing can be linked into an executable here.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    find_program(CMAKE_AR NAMES llvm-ar${_suffix} llvm-ar REQUIRED)
    find_program(CMAKE_RANLIB NAMES llvm-ranlib${_suffix} llvm-ranlib REQUIRED)
    find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool${_suffix} llvm-install-name-tool)
    find_program(CMAKE_LIPO NAMES llvm-lipo${_suffix} llvm-lipo REQUIRED)
    list(LENGTH CMAKE_OSX_ARCHITECTURES _slices)
    if(_slices GREATER 1)
        # clang (and dsymutil) make a universal file by running "lipo" on
        # the slices: LLVM's, under that name, in TOLVARIN_LIPO_DIR.
        set(TOLVARIN_LIPO_DIR ${CMAKE_BINARY_DIR}/lipo-bin)
        file(MAKE_DIRECTORY ${TOLVARIN_LIPO_DIR})
        file(CREATE_LINK ${CMAKE_LIPO} ${TOLVARIN_LIPO_DIR}/lipo SYMBOLIC)
        set(CMAKE_C_FLAGS_INIT "-B${TOLVARIN_LIPO_DIR}")
        set(CMAKE_CXX_FLAGS_INIT "-B${TOLVARIN_LIPO_DIR}")
        string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -B${TOLVARIN_LIPO_DIR}")
    endif()
endif()
