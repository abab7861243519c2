# Builds the wrapping tool and its Maven plugin with Maven, offline on
# Debian's repository of Maven artifacts (maven/settings.xml), and puts
# native-wrapper-<v>.jar and native-wrapper-maven-plugin-<v>.jar, each with
# its .sha256, into OUTPUT. The jars are reproducible: every entry is dated
# SOURCE_DATE_EPOCH, else the time of SOURCE's last commit
# (project.build.outputTimestamp). Both are installed into the local
# repository REPOSITORY, where a build that uses the plugin finds them; the
# system's repository is only read. Run as cmake -DSOURCE=<project>
# -DMAVEN=<mvn> -DJDK=<the JDK Maven runs on> [-DCURRENT_JDK=<a JDK 24 or
# later, for the class-file API part>] -DREPOSITORY=<local repository>
# -DBUILD=<scratch folder> -DOUTPUT=<folder> -DVERSION=<v> -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/reproducible.cmake)
tolvarin_source_date(${SOURCE} "the jars' time stamps")
# What the reproducibility check builds again with.
file(WRITE ${BUILD}/output-timestamp "$ENV{SOURCE_DATE_EPOCH}\n")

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
    # same, with this time stamp.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env JAVA_HOME=${JDK}
                ${MAVEN} --batch-mode --no-transfer-progress --quiet -Dstyle.color=never
                --settings ${SOURCE}/wrapper/maven/settings.xml -Dmaven.repo.local=${REPOSITORY}
                -DbuildDirectory=${BUILD}/${part} -Dproject.build.outputTimestamp=$ENV{SOURCE_DATE_EPOCH}
                -Dmaven.jar.forceCreation=true ${current} -Dmaven.test.skip=true --file ${pom} install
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

file(MAKE_DIRECTORY ${OUTPUT})
foreach(jar tool/native-wrapper-${VERSION}.jar maven-plugin/native-wrapper-maven-plugin-${VERSION}.jar)
    cmake_path(GET jar FILENAME name)
    file(COPY_FILE ${BUILD}/${jar} ${OUTPUT}/${name} ONLY_IF_DIFFERENT)
    file(SHA256 ${OUTPUT}/${name} sum)
    file(WRITE ${OUTPUT}/${name}.sha256 "${sum}  ${name}\n")
endforeach()
