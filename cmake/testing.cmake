# What the rooms of test/ (and bench/, examples/) share: GoogleTest, the Java
# tools, time-outs, and the agent's confirmation lines.

# Every test gets a time-out: gtest_discover_tests through tolvarin_gtest, the
# others through tolvarin_test_timeouts() at the end of their room. It only
# ends a hang, never a slow run: a test that starts VMs has the test kit's
# deadlines (Deadline() in test/kit/process.h), which grow with what makes a
# run slow here and end a slow child first, with its output; its CTest
# time-out stands behind them (TOLVARIN_VM_TEST_TIMEOUT).
set(TOLVARIN_TEST_TIMEOUT 900 CACHE STRING "Seconds a test that starts no VM may run")
set(TOLVARIN_VM_TEST_TIMEOUT 3600 CACHE STRING "Seconds a test that starts VMs may run, behind the kit's deadlines")

# tolvarin_gtest(TARGET [PACKAGED] [VMS] [COST N] [REQUIRES FIXTURE] [LOCK RESOURCE]):
# the program's tests; with PACKAGED, all of them once more as packaged.*, on
# the library as packed in its archive (TOLVARIN_AGENT_LIBRARY names it).
# VMS: they start Java VMs, so the kit's deadlines end them, and CTest's
# time-out stands behind those. (Each counts as one processor: on 2, two
# emulated VMs at once took the linux-arm64 tests 408 s, one at a time 534 s.)
# COST: the higher, the sooner they start in a parallel run (the longest
# first, so that the run does not end waiting for them; CTest's own record of
# the last run's times, where there is one, ranks the rest). REQUIRES: a
# fixture the tests on the built library need (the packed library's are
# "packaged"). LOCK: a resource they use one at a time.
function(tolvarin_gtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PACKAGED;VMS" "COST;REQUIRES;LOCK" "")
    set(_timeout ${TOLVARIN_TEST_TIMEOUT})
    if(arg_VMS)
        set(_timeout ${TOLVARIN_VM_TEST_TIMEOUT})
    endif()
    set(_properties "")
    if(arg_COST)
        list(APPEND _properties COST ${arg_COST})
    endif()
    if(arg_REQUIRES)
        list(APPEND _properties FIXTURES_REQUIRED ${arg_REQUIRES})
    endif()
    if(arg_LOCK)
        list(APPEND _properties RESOURCE_LOCK ${arg_LOCK})
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT ${_timeout} ${_properties})
    if(arg_PACKAGED)
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX packaged.
            PROPERTIES TIMEOUT ${_timeout} FIXTURES_REQUIRED packaged
                       ENVIRONMENT TOLVARIN_AGENT_LIBRARY=${TOLVARIN_PACKAGED_LIBRARY})
    endif()
endfunction()

# tolvarin_missing_test(NAME WHAT): stands for tests left out because WHAT is
# missing on this machine: skipped, and failed under CI=true.
function(tolvarin_missing_test name what)
    add_test(NAME ${name}
        COMMAND sh -c "echo 'no ${what}'; [ \"$CI\" = true ] && exit 1; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
macro(tolvarin_test_timeouts)
    get_property(_tests DIRECTORY PROPERTY TESTS)
    if(_tests)
        set_tests_properties(${_tests} PROPERTIES TIMEOUT ${TOLVARIN_TEST_TIMEOUT})
    endif()
endmacro()

if(TOLVARIN_TEST_FAKE_VM OR TOLVARIN_TEST_JVMS)
    include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
endif()

if(TOLVARIN_TEST_JVMS)
    find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
    include(UseJava)
    # Test classes for every VM from 17 on, whichever JDK compiles them.
    set(TOLVARIN_JAVAC_RELEASE --release 17)
    set(CMAKE_JAVA_COMPILE_FLAGS ${TOLVARIN_JAVAC_RELEASE})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/confirmed.cmake)

# A macOS or Windows cross build's test programs, built for this machine by
# a nested build (test/host): the signature check, the fake-VM test with its
# Mach-O loader where the library's code runs here, and the Linux side of
# the Windows DLL's tests under Wine.
if(TOLVARIN_HOST_TESTS)
    include(ExternalProject)
    set(TOLVARIN_HOST_BUILD_DIR ${CMAKE_BINARY_DIR}/test/host)
    set(TOLVARIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    list(JOIN TOLVARIN_EXPORTS "," _exports)
    set(_fake_vm OFF)
    if(TOLVARIN_RUN STREQUAL "loader")
        set(_fake_vm ON)
    endif()
    set(_macho OFF)
    if(TOLVARIN_OS STREQUAL "macos")
        set(_macho ON)
    endif()
    set(_wine "")
    if(TOLVARIN_RUN STREQUAL "wine")
        set(_wine -DTOLVARIN_HOST_WINE=ON
                  -DTOLVARIN_WINE=${TOLVARIN_EMULATOR}
                  -DTOLVARIN_WINE_PREFIX=${TOLVARIN_WINE_PREFIX}
                  -DTOLVARIN_RUNNER=${CMAKE_BINARY_DIR}/test/fake-vm/windows_runner.exe
                  -DTOLVARIN_FIXTURE_DIR=${CMAKE_BINARY_DIR}/test/fake-vm
                  -DTOLVARIN_STDCALL=$<BOOL:${TOLVARIN_STDCALL}>)
    endif()
    ExternalProject_Add(host_tests
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/test/host
        BINARY_DIR ${TOLVARIN_HOST_BUILD_DIR}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
                   -DTOLVARIN_JDK=${TOLVARIN_JDK}
                   -DTOLVARIN_AGENT=$<TARGET_FILE:tolvarin>
                   -DTOLVARIN_EXPORTS=${_exports}
                   -DTOLVARIN_LLVM_SUFFIX=${TOLVARIN_LLVM_SUFFIX}
                   -DTOLVARIN_HOST_MACHO=${_macho}
                   -DTOLVARIN_HOST_FAKE_VM=${_fake_vm}
                   ${_wine}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        DEPENDS tolvarin)
endif()
