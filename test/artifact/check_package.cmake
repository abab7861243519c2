# Installs the build into a scratch prefix and packs it with CPack, then
# checks that each holds the library under its delivered name and the README.
# The packed library is left in <build dir>/package-check/unpacked for the
# artifact checks. Run as cmake -DBUILD=<build dir> -DNAME=<package file name>
# -DDOCDIR=... -P.
cmake_minimum_required(VERSION 3.25)

set(scratch "${BUILD}/package-check")
file(REMOVE_RECURSE "${scratch}")

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

set(expected "lib/libtolvarin.so;${DOCDIR}/README.md")

run(_ ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${scratch}/prefix")
file(GLOB_RECURSE installed RELATIVE "${scratch}/prefix" "${scratch}/prefix/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "cmake --install wrote '${installed}', not '${expected}'")
endif()

run(_ cpack --config "${BUILD}/CPackConfig.cmake" -B "${scratch}/out")
set(archive "${scratch}/out/${NAME}.tar.gz")
if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "cpack made no ${archive}")
endif()
file(MAKE_DIRECTORY "${scratch}/unpacked")
run(_ ${CMAKE_COMMAND} -E chdir "${scratch}/unpacked" ${CMAKE_COMMAND} -E tar xf "${archive}")
file(GLOB_RECURSE packed RELATIVE "${scratch}/unpacked/${NAME}" "${scratch}/unpacked/${NAME}/*")
list(SORT packed)
if(NOT packed STREQUAL expected)
    message(FATAL_ERROR "${NAME}.tar.gz holds '${packed}', not '${expected}'")
endif()
message(STATUS "${NAME}.tar.gz: ${packed}")
