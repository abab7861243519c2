# Installs the build into a scratch prefix and packs it with CPack, then
# checks what each holds: the install both components, the library's archive
# the library under its delivered name and the README with docs/ (and, where
# the build makes them, the wrapping tool's jars in share/java with the
# command that installs them into a local Maven repository in
# share/tolvarin), the debug archive the
# debug file, both under one top-level folder, with their SHA-256 files. Both
# archives are unpacked into <build dir>/package-check/unpacked for the tests
# that run on the packed library. Run as cmake -DBUILD=<build dir>
# -DNAME=<package file name> -DLIBRARY=lib/libtolvarin.so|bin/tolvarin.dll
# -DARCHIVE=tar.gz|zip -DDOCDIR=... -DDOC_PAGES=docs/a.md,...
# -DDEBUG_FILES=<comma-separated> [-DWRAPPER_FILES=<comma-separated>] -P.
cmake_minimum_required(VERSION 3.25)

set(scratch "${BUILD}/package-check")
file(REMOVE_RECURSE "${scratch}")

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

string(REPLACE "," ";" debug_files "${DEBUG_FILES}")
string(REPLACE "," ";" doc_pages "${DOC_PAGES}")
list(TRANSFORM doc_pages PREPEND "${DOCDIR}/")
string(REPLACE "," ";" wrapper_files "${WRAPPER_FILES}")
set(runtime_files "${LIBRARY};${DOCDIR}/README.md;${doc_pages}")
list(APPEND runtime_files ${wrapper_files})
set(all_files ${runtime_files} ${debug_files})
list(SORT all_files)

run(_ ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${scratch}/prefix")
file(GLOB_RECURSE installed RELATIVE "${scratch}/prefix" "${scratch}/prefix/*")
list(SORT installed)
if(NOT installed STREQUAL all_files)
    message(FATAL_ERROR "cmake --install wrote '${installed}', not '${all_files}'")
endif()

run(_ cpack --config "${BUILD}/CPackConfig.cmake" -B "${scratch}/out")
file(MAKE_DIRECTORY "${scratch}/unpacked")
foreach(kind runtime debug)
    set(archive "${NAME}.${ARCHIVE}")
    if(kind STREQUAL "debug")
        set(archive "${NAME}-debug.${ARCHIVE}")
    endif()
    set(expected ${${kind}_files})
    list(SORT expected)
    if(NOT EXISTS "${scratch}/out/${archive}" OR NOT EXISTS "${scratch}/out/${archive}.sha256")
        message(FATAL_ERROR "cpack made no ${archive} with its .sha256")
    endif()
    file(SHA256 "${scratch}/out/${archive}" sum)
    file(READ "${scratch}/out/${archive}.sha256" listed)
    if(NOT listed STREQUAL "${sum}  ${archive}\n")
        message(FATAL_ERROR "${archive}.sha256 reads '${listed}', not the archive's ${sum}")
    endif()
    file(MAKE_DIRECTORY "${scratch}/${kind}")
    run(_ ${CMAKE_COMMAND} -E chdir "${scratch}/${kind}" ${CMAKE_COMMAND} -E tar xf "${scratch}/out/${archive}")
    run(_ ${CMAKE_COMMAND} -E chdir "${scratch}/unpacked" ${CMAKE_COMMAND} -E tar xf "${scratch}/out/${archive}")
    file(GLOB top RELATIVE "${scratch}/${kind}" "${scratch}/${kind}/*")
    file(GLOB_RECURSE packed RELATIVE "${scratch}/${kind}/${NAME}" "${scratch}/${kind}/${NAME}/*")
    list(SORT packed)
    if(NOT top STREQUAL NAME OR NOT packed STREQUAL expected)
        message(FATAL_ERROR "${archive} holds '${top}': '${packed}', not '${NAME}': '${expected}'")
    endif()
    message(STATUS "${archive} (SHA-256 ${sum}): ${packed}")
endforeach()
