# The wrapping tool's jars are reproducible: the project's sources, copied to
# another folder and built there by Maven with another local repository, at
# another time, give the same bytes as the build's jars (with the time stamp
# they were made with). Run as cmake -DSOURCE=<project> -DMAVEN=... -DJDK=...
# [-DCURRENT_JDK=...] -DVERSION=<v> -DASM_HOME=... -DASM_VERSION=... -DBUILT=<the folder of the build's jars>
# -DBUILT_WITH=<the build's Maven folder> -DSCRATCH=<folder> -P.
cmake_minimum_required(VERSION 3.25)

# The time stamp the build's jars were made with.
file(STRINGS ${BUILT_WITH}/output-timestamp epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
file(REMOVE_RECURSE ${SCRATCH})
set(copy ${SCRATCH}/elsewhere/source)
file(COPY ${SOURCE}/LICENSE DESTINATION ${copy})
file(COPY ${SOURCE}/cmake/reproducible.cmake DESTINATION ${copy}/cmake)
file(COPY ${SOURCE}/wrapper/pom.xml ${SOURCE}/wrapper/maven.cmake ${SOURCE}/wrapper/StoreJar.java ${SOURCE}/wrapper/maven
          ${SOURCE}/wrapper/src
     DESTINATION ${copy}/wrapper)
file(COPY ${SOURCE}/wrapper/maven-plugin/pom.xml ${SOURCE}/wrapper/maven-plugin/src DESTINATION ${copy}/wrapper/maven-plugin)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${copy} -DMAVEN=${MAVEN} -DJDK=${JDK} -DCURRENT_JDK=${CURRENT_JDK}
                        -DVERSION=${VERSION} -DASM_HOME=${ASM_HOME} -DASM_VERSION=${ASM_VERSION}
                        -DREPOSITORY=${SCRATCH}/elsewhere/repository
                        -DBUILD=${SCRATCH}/elsewhere/build -DOUTPUT=${SCRATCH}/elsewhere/out
                        -P ${copy}/wrapper/maven.cmake COMMAND_ERROR_IS_FATAL ANY)
foreach(name native-wrapper-${VERSION}.jar native-wrapper-maven-plugin-${VERSION}.jar)
    file(SHA256 ${BUILT}/${name} build)
    file(SHA256 ${SCRATCH}/elsewhere/out/${name} elsewhere)
    if(NOT build STREQUAL elsewhere)
        message(FATAL_ERROR "${name} differs: ${build} from the build, ${elsewhere} from ${SCRATCH}/elsewhere")
    endif()
    file(READ ${BUILT}/${name}.sha256 listed)
    if(NOT listed STREQUAL "${build}  ${name}\n")
        message(FATAL_ERROR "${name}.sha256 reads '${listed}', not the jar's ${build}")
    endif()
    message(STATUS "${name}: the same bytes from the build and from another folder, SHA-256 ${build}")
endforeach()
