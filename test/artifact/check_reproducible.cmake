# Two builds of the same source, in different folders and at different times,
# give byte-identical libraries (as built and stripped) and archives, and no
# file in the archives holds a build or source folder. The second build is a
# copy of the source tree built for the library alone, configured as the first
# (CONFIGURE, comma-separated); both are packed with the same SOURCE_DATE_EPOCH.
# Run as cmake -DSOURCE=... -DBUILD=<the first build> -DNAME=<package name>
# -DLIBRARY=<the library's file name> -DARCHIVE=tar.gz|zip -DCONFIGURE=...
# -DSCRATCH=<folder> [-DBUILD_IN_COPY=<folder inside the copy>] -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

file(REMOVE_RECURSE ${SCRATCH})
set(copy ${SCRATCH}/source-elsewhere)
set(second ${SCRATCH}/build-elsewhere)
if(BUILD_IN_COPY)
    set(second ${copy}/${BUILD_IN_COPY})
endif()
file(COPY ${SOURCE}/ DESTINATION ${copy} PATTERN .git EXCLUDE PATTERN build EXCLUDE)
string(REPLACE "," ";" CONFIGURE "${CONFIGURE}")
string(REPLACE "<copy>" "${copy}" CONFIGURE "${CONFIGURE}")
# The copy is no checkout: the wrapping tool's jars it builds take their
# time stamp from here too, the one the first build's jars (which its
# archive holds) were made with, where it made them.
set(epoch 1700000000)
if(EXISTS ${BUILD}/wrapper/maven/output-timestamp)
    file(STRINGS ${BUILD}/wrapper/maven/output-timestamp epoch LIMIT_COUNT 1)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
run(_ ${CMAKE_COMMAND} -S ${copy} -B ${second} ${CONFIGURE} -DTOLVARIN_TESTS=OFF)
run(_ ${CMAKE_COMMAND} --build ${second})

foreach(build first second)
    set(dir ${BUILD})
    if(build STREQUAL "second")
        set(dir ${second})
    endif()
    run(_ cpack --config ${dir}/CPackConfig.cmake -B ${SCRATCH}/${build}-packages)
endforeach()

set(report "")
foreach(file ${LIBRARY} release/${LIBRARY} packages/${NAME}.${ARCHIVE} packages/${NAME}-debug.${ARCHIVE})
    set(a ${BUILD}/${file})
    set(b ${second}/${file})
    if(file MATCHES "^packages/(.*)")
        set(a ${SCRATCH}/first-packages/${CMAKE_MATCH_1})
        set(b ${SCRATCH}/second-packages/${CMAKE_MATCH_1})
    endif()
    file(SHA256 ${a} sum_a)
    file(SHA256 ${b} sum_b)
    if(NOT sum_a STREQUAL sum_b)
        list(APPEND failures "${file} differs: ${sum_a} in ${a}, ${sum_b} in ${b}")
    endif()
    list(APPEND report "${file} ${sum_a}")
endforeach()

# No folder of either build in any packed file.
foreach(archive ${NAME}.${ARCHIVE} ${NAME}-debug.${ARCHIVE})
    set(unpacked ${SCRATCH}/unpacked/${archive})
    file(MAKE_DIRECTORY ${unpacked})
    run(_ ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${SCRATCH}/second-packages/${archive})
    file(GLOB_RECURSE files ${unpacked}/*)
    foreach(path IN LISTS files)
        foreach(folder ${SOURCE} ${BUILD} ${copy} ${second})
            file(STRINGS ${path} found REGEX "${folder}" LIMIT_COUNT 1)
            if(found)
                list(APPEND failures "${path} holds the folder ${folder}")
            endif()
        endforeach()
    endforeach()
endforeach()

report_failures()
list(JOIN report "\n  " report)
message(STATUS "the same bytes from ${BUILD} and ${second}:\n  ${report}")
