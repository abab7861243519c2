# The tool's jar under the names a user may give it, for the tests of the
# jar as a Java agent: plain/native-wrapper.jar (the name the usage text
# gives it), other/tool.jar (a name its manifest does not know), and
# withheld/native-wrapper.jar, whose manifest does not let the agent set the
# native method prefix. Every entry stored, as in the tool's jar. Run as
# cmake -DTOOL=<jar> -DJAR=<the JDK's jar> -DOUT=<folder> -P.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${OUT}/plain ${OUT}/other ${OUT}/withheld ${OUT}/withheld-entries)
file(MAKE_DIRECTORY ${OUT}/plain ${OUT}/other)
file(COPY_FILE ${TOOL} ${OUT}/plain/native-wrapper.jar)
file(COPY_FILE ${TOOL} ${OUT}/other/tool.jar)

set(entries ${OUT}/withheld-entries)
file(MAKE_DIRECTORY ${entries})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TOOL} WORKING_DIRECTORY ${entries} COMMAND_ERROR_IS_FATAL ANY)
file(READ ${entries}/META-INF/MANIFEST.MF manifest)
string(REPLACE "Can-Set-Native-Method-Prefix: true" "Can-Set-Native-Method-Prefix: false" withheld "${manifest}")
if(withheld STREQUAL manifest)
    message(FATAL_ERROR "${TOOL}'s manifest has no 'Can-Set-Native-Method-Prefix: true':\n${manifest}")
endif()
file(WRITE ${OUT}/withheld.mf "${withheld}")
file(REMOVE ${entries}/META-INF/MANIFEST.MF)
file(MAKE_DIRECTORY ${OUT}/withheld)
execute_process(COMMAND ${JAR} --create --no-compress --file ${OUT}/withheld/native-wrapper.jar
                        --manifest ${OUT}/withheld.mf -C ${entries} .
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${entries})
