# Builds the wrapping tool and its Maven plugin with Maven, offline on
# Debian's repository of Maven artifacts (maven/settings.xml), and puts
# native-wrapper-<v>.jar and native-wrapper-maven-plugin-<v>.jar, each with
# its .sha256, into OUTPUT. The jars are reproducible: every entry is dated
# SOURCE_DATE_EPOCH, else the time of SOURCE's last commit
# (project.build.outputTimestamp). Both are installed into the local
# repository REPOSITORY, where a build that uses the plugin finds them; the
# system's repository is only read. Run as cmake -DSOURCE=<project>
# -DMAVEN=<mvn> -DJDK=<the JDK Maven runs on> [-DCURRENT_JDK=<a JDK 24 or
# later, that the unit tests run on too>] -DASM_HOME=<the folder of asm-<v>.jar
# and its pom, for the unit tests> -DASM_VERSION=<v>
# -DREPOSITORY=<local repository>
# -DBUILD=<scratch folder> -DOUTPUT=<folder> -DVERSION=<v> [-DSHARED=<folder>
# -DINPUTS=<file>,...] -P.
#
# With SHARED, the builds of one checkout share their jars: a build keeps
# both, with their entries of the local repository, in SHARED/<key>, and one
# whose key is the same takes them from there instead of running Maven. The
# key is the SHA-256 of everything the jars are made of: the INPUTS (the
# sources, the POMs and the settings, this script: the files the build waits
# for), the JDKs' releases, the time stamp.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/reproducible.cmake)
tolvarin_source_date(${SOURCE} "the jars' time stamps")
# What the reproducibility check builds again with.
file(WRITE ${BUILD}/output-timestamp "$ENV{SOURCE_DATE_EPOCH}\n")

# copy_out(FROM): the jars from FROM/jars into OUTPUT, each with its .sha256.
function(copy_out from)
    file(MAKE_DIRECTORY ${OUTPUT})
    foreach(name native-wrapper-${VERSION}.jar native-wrapper-maven-plugin-${VERSION}.jar)
        file(COPY_FILE ${from}/${name} ${OUTPUT}/${name} ONLY_IF_DIFFERENT)
        file(SHA256 ${OUTPUT}/${name} sum)
        file(WRITE ${OUTPUT}/${name}.sha256 "${sum}  ${name}\n")
    endforeach()
endfunction()

# The ASM of the unit tests' oracle, in the local repository, where Maven
# finds it before it looks at the system's.
set(asm ${REPOSITORY}/org/ow2/asm/asm/${ASM_VERSION})
file(MAKE_DIRECTORY ${asm})
foreach(name asm-${ASM_VERSION}.jar asm-${ASM_VERSION}.pom)
    file(COPY_FILE ${ASM_HOME}/${name} ${asm}/${name} ONLY_IF_DIFFERENT)
endforeach()

if(SHARED)
    if(NOT INPUTS)
        message(FATAL_ERROR "SHARED needs INPUTS, the files the jars are made of")
    endif()
    string(REPLACE "," ";" inputs "${INPUTS}")
    set(facts "VERSION=${VERSION}\nSOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}\nMAVEN=${MAVEN}\n")
    foreach(input IN LISTS inputs)
        file(SHA256 ${input} sum)
        file(RELATIVE_PATH name ${SOURCE} ${input})
        string(APPEND facts "${sum} ${name}\n")
    endforeach()
    foreach(jdk IN ITEMS ${JDK} ${CURRENT_JDK})
        file(READ ${jdk}/release release)
        string(APPEND facts "${jdk}\n${release}")
    endforeach()
    string(SHA256 key "${facts}")
    set(kept ${SHARED}/${key})
    if(EXISTS ${kept}/done)
        file(COPY ${kept}/repository/ DESTINATION ${REPOSITORY})
        copy_out(${kept}/jars)
        message(STATUS "the wrapping tool's jars of this checkout, from ${kept}")
        return()
    endif()
endif()

set(current "")
if(CURRENT_JDK)
    set(current -Dcurrent.jdk=${CURRENT_JDK})
endif()
foreach(part tool maven-plugin)
    set(pom ${SOURCE}/wrapper/pom.xml)
    if(part STREQUAL "maven-plugin")
        set(pom ${SOURCE}/wrapper/maven-plugin/pom.xml)
    endif()
    # forceCreation: a jar whose classes did not change is made anew all the
    # same, with this time stamp. Its build folder emptied first: Maven
    # leaves the classes of a source that is gone, and compiles for a
    # release that changed only what changed.
    file(REMOVE_RECURSE ${BUILD}/${part})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env JAVA_HOME=${JDK}
                ${MAVEN} --batch-mode --no-transfer-progress --quiet -Dstyle.color=never
                --settings ${SOURCE}/wrapper/maven/settings.xml -Dmaven.repo.local=${REPOSITORY}
                -DbuildDirectory=${BUILD}/${part} -Dproject.build.outputTimestamp=$ENV{SOURCE_DATE_EPOCH}
                -Dmaven.jar.forceCreation=true ${current} -Dasm.version=${ASM_VERSION}
                -Dmaven.test.skip=true --file ${pom} install
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Maven could not build ${pom}")
    endif()
endforeach()

# The tool's jar is also a Java agent's: stored, not deflated.
execute_process(COMMAND ${JDK}/bin/java ${SOURCE}/wrapper/StoreJar.java ${BUILD}/tool/native-wrapper-${VERSION}.jar
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not store the entries of native-wrapper-${VERSION}.jar")
endif()

file(MAKE_DIRECTORY ${BUILD}/jars)
file(COPY_FILE ${BUILD}/tool/native-wrapper-${VERSION}.jar ${BUILD}/jars/native-wrapper-${VERSION}.jar)
file(COPY_FILE ${BUILD}/maven-plugin/native-wrapper-maven-plugin-${VERSION}.jar
     ${BUILD}/jars/native-wrapper-maven-plugin-${VERSION}.jar)
copy_out(${BUILD}/jars)

# Kept for the other builds: made aside, then renamed into place (another
# build may be keeping the same at the same time; the first one stays).
if(SHARED)
    string(RANDOM LENGTH 12 suffix)
    set(making ${kept}.${suffix})
    file(REMOVE_RECURSE ${making})
    file(COPY ${BUILD}/jars/ DESTINATION ${making}/jars)
    file(COPY ${REPOSITORY}/org/tolvarin DESTINATION ${making}/repository/org)
    file(TOUCH ${making}/done)
    file(RENAME ${making} ${kept} RESULT renamed)
    file(REMOVE_RECURSE ${making})
endif()
