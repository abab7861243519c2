# What the rooms of test/ (and bench/, examples/) share: GoogleTest, the Java
# tools, time-outs, and the agent's confirmation lines.
include(GoogleTest)

# Every test gets a time-out: gtest_discover_tests through tolvarin_gtest, the
# others through tolvarin_test_timeouts() at the end of their room.
set(TOLVARIN_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run")
function(tolvarin_gtest target)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT ${TOLVARIN_TEST_TIMEOUT})
endfunction()
macro(tolvarin_test_timeouts)
    get_property(_tests DIRECTORY PROPERTY TESTS)
    if(_tests)
        set_tests_properties(${_tests} PROPERTIES TIMEOUT ${TOLVARIN_TEST_TIMEOUT})
    endif()
endmacro()

# GoogleTest: an installed package for the target first (it is refused when
# built for another word size), else Debian's sources, built for the target.
if(TOLVARIN_TEST_FAKE_VM OR TOLVARIN_TEST_JVMS)
    find_package(GTest CONFIG QUIET)
    if(NOT GTest_FOUND)
        set(TOLVARIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(${TOLVARIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                         EXCLUDE_FROM_ALL SYSTEM)
    endif()
endif()

if(TOLVARIN_TEST_JVMS)
    find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
    include(UseJava)
    # Test classes for every VM from 17 on, whichever JDK compiles them.
    set(TOLVARIN_JAVAC_RELEASE --release 17)
    set(CMAKE_JAVA_COMPILE_FLAGS ${TOLVARIN_JAVAC_RELEASE})
endif()

# The lines a successful load writes to standard output, as one C string
# (TOLVARIN_CONFIRMED in <confirmed.h>); the benchmark reads the same file.
file(READ ${PROJECT_SOURCE_DIR}/test/confirmed.txt _confirmed)
string(REPLACE "\\" "\\\\" _confirmed "${_confirmed}")
string(REPLACE "\"" "\\\"" _confirmed "${_confirmed}")
string(REPLACE "\n" "\\n" _confirmed "${_confirmed}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test/include/confirmed.h
     CONTENT "#define TOLVARIN_CONFIRMED \"${_confirmed}\"\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/test/confirmed.txt)
add_library(tolvarin_confirmed INTERFACE)
target_include_directories(tolvarin_confirmed INTERFACE ${CMAKE_BINARY_DIR}/test/include)
