# What the wrapping tool's jars hold: the tool's classes with ASM moved into
# the tool's own package (nothing under org/objectweb/asm/, so that an
# application's ASM and the tool's never meet), ASM's licence and the
# project's, a manifest that runs it as a program
# and as a Java agent, every entry stored; the plugin's descriptor and its
# help goal; each jar its pom, the tool's without ASM; the manifest names
# the ASM it shaded. Run as
# cmake -DTOOL=<jar> -DPLUGIN=<jar> -DVERSION=<v> -DASM=<what the manifest
# says of ASM> -DSCRATCH=<folder> -P.
cmake_minimum_required(VERSION 3.25)

# entries(JAR OUT): the jar's entry names.
function(entries jar out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${jar} OUTPUT_VARIABLE list COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" list "${list}")
    set(${out} ${list} PARENT_SCOPE)
endfunction()

# expect(JAR ENTRIES...): each entry is in the jar; sets `list` to all of them.
macro(expect jar)
    entries(${jar} list)
    foreach(entry ${ARGN})
        if(NOT entry IN_LIST list)
            message(FATAL_ERROR "${jar} has no ${entry}")
        endif()
    endforeach()
endmacro()

set(tool_pom META-INF/maven/org.tolvarin/native-wrapper)
expect(${TOOL} META-INF/MANIFEST.MF META-INF/LICENSE META-INF/LICENSE.asm ${tool_pom}/pom.xml
       ${tool_pom}/pom.properties org/tolvarin/wrapper/NativeWrapper.class org/tolvarin/wrapper/asm/ClassReader.class
       org/tolvarin/wrapper/rewrite/WrappingWriter.class org/tolvarin/wrapper/agent/Agent.class
       org/tolvarin/wrapper/cli/Main.class org/tolvarin/wrapper/runtime/NativeCalls.class
       org/tolvarin/wrapper/runtime/NativeCallEvent.class)
foreach(entry ${list})
    if(entry MATCHES "^org/objectweb/|^module-info.class$")
        message(FATAL_ERROR "${TOOL} holds ${entry}: ASM is to be in the tool's own package only")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TOOL} META-INF/MANIFEST.MF WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${SCRATCH}/META-INF/MANIFEST.MF manifest)
string(REPLACE "\r\n" "\n" manifest "${manifest}")
string(REPLACE "\n " "" manifest "${manifest}")  # long lines unfolded
cmake_path(GET TOOL FILENAME tool_name)
foreach(line "Main-Class: org.tolvarin.wrapper.cli.Main" "Premain-Class: org.tolvarin.wrapper.agent.Agent"
        "Can-Set-Native-Method-Prefix: true" "Boot-Class-Path: ${tool_name} native-wrapper.jar" "Shaded-ASM: ${ASM}")
    string(FIND "\n${manifest}" "\n${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${TOOL}'s manifest has no '${line}':\n${manifest}")
    endif()
endforeach()
# The pom it carries, which install:install-file installs, is the reduced
# one: ASM is inside the jar, not a dependency.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TOOL} ${tool_pom}/pom.xml WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${SCRATCH}/${tool_pom}/pom.xml pom)
if(pom MATCHES "<groupId>org.ow2.asm</groupId>")
    message(FATAL_ERROR "${TOOL}'s ${tool_pom}/pom.xml names ASM as a dependency, which is shaded inside it")
endif()
# A Java agent's jar: every entry stored, none deflated.
execute_process(COMMAND unzip -Z ${TOOL} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
if(listing MATCHES "[^\n]* def[NXFS] [^\n]*")
    message(FATAL_ERROR "${TOOL} has a deflated entry, where a Java agent's must all be stored:\n${CMAKE_MATCH_0}")
endif()

expect(${PLUGIN} META-INF/maven/plugin.xml META-INF/LICENSE
       META-INF/maven/org.tolvarin/native-wrapper-maven-plugin/pom.xml
       org/tolvarin/wrapper/maven/WrapMojo.class org/tolvarin/wrapper/maven/HelpMojo.class)
message(STATUS "${TOOL} and ${PLUGIN} hold what they must")
