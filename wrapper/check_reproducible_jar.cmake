# The tool's jar is reproducible: its sources, copied to another folder and
# compiled and packed there as the build does, at another time, give the
# same bytes as the build's classes packed with the same time stamp
# (SOURCE_DATE_EPOCH; the build's own jar has the commit's time of when it
# was built). Run as cmake -DSOURCE=<project> -DCLASSES=<the build's classes>
# -DJAR=<the build's jar> -DJAVAC=... "-DRELEASE=--release;17" -DASM_JAR=...
# -DASM_LICENSE=... [-DJAVAC_CURRENT=<a JDK 24 or later's javac>]
# -DSCRATCH=<folder> -P.
cmake_minimum_required(VERSION 3.25)

set(ENV{SOURCE_DATE_EPOCH} 1700000000)
file(REMOVE_RECURSE ${SCRATCH})
set(copy ${SCRATCH}/elsewhere/source)
file(COPY ${SOURCE}/wrapper/src ${SOURCE}/wrapper/src24 ${SOURCE}/wrapper/make_jar.cmake
     DESTINATION ${copy}/wrapper)
file(COPY ${SOURCE}/cmake/reproducible.cmake DESTINATION ${copy}/cmake)
file(GLOB_RECURSE sources ${copy}/wrapper/src/*.java)
set(classes ${SCRATCH}/elsewhere/classes)
execute_process(COMMAND ${JAVAC} ${RELEASE} -cp ${ASM_JAR} -d ${classes}/base ${sources} COMMAND_ERROR_IS_FATAL ANY)
set(versioned "")
if(JAVAC_CURRENT)
    execute_process(COMMAND ${JAVAC_CURRENT} --release 24 -cp ${classes}/base -d ${classes}/24
                            ${copy}/wrapper/src24/tolvarin/wrapper/Rewriter.java COMMAND_ERROR_IS_FATAL ANY)
    set(versioned -DVERSIONED=${classes}/24)
endif()
cmake_path(GET JAR FILENAME name)
set(build_versioned "")
if(JAVAC_CURRENT)
    set(build_versioned -DVERSIONED=${CLASSES}/24)
endif()
foreach(kind build elsewhere)
    set(base ${CLASSES}/base)
    set(parts ${build_versioned})
    if(kind STREQUAL "elsewhere")
        set(base ${classes}/base)
        set(parts ${versioned})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DBASE=${base} ${parts} -DASM_JAR=${ASM_JAR}
                            -DASM_LICENSE=${ASM_LICENSE} -DSOURCE=${copy} -DSTAGE=${SCRATCH}/${kind}-stage
                            -DOUTPUT=${SCRATCH}/${kind}/${name} -P ${copy}/wrapper/make_jar.cmake COMMAND_ERROR_IS_FATAL ANY)
    file(SHA256 ${SCRATCH}/${kind}/${name} ${kind})
endforeach()
if(NOT build STREQUAL elsewhere)
    message(FATAL_ERROR "${name} differs: ${build} from the build's classes, ${elsewhere} from ${SCRATCH}/elsewhere")
endif()
# The build's own jar and its .sha256.
file(SHA256 ${JAR} sum)
file(READ ${JAR}.sha256 listed)
if(NOT listed STREQUAL "${sum}  ${name}\n")
    message(FATAL_ERROR "${name}.sha256 reads '${listed}', not the jar's ${sum}")
endif()
message(STATUS "${name}: the same bytes from the build's classes and from another folder's, SHA-256 ${build}")
