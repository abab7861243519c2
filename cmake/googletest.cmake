# GoogleTest: an installed package for the target first (it is refused when
# built for another word size), else Debian's sources, built for the target.
include(GoogleTest)
find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND)
    set(TOLVARIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TOLVARIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                     EXCLUDE_FROM_ALL SYSTEM)
endif()

