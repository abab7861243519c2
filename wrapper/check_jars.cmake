# What the wrapping tool's jars hold: the tool's own classes and nothing of
# ASM (which only its tests use: no org/objectweb/asm/, no shaded copy, no
# ASM licence), the project's licence, a manifest that runs it as a program
# and as a Java agent and names no ASM, every entry stored; the plugin's
# descriptor and its help goal; each jar its pom, the tool's with ASM only
# for its tests. Run as
# cmake -DTOOL=<jar> -DPLUGIN=<jar> -DVERSION=<v> -DSCRATCH=<folder> -P.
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
expect(${TOOL} META-INF/MANIFEST.MF META-INF/LICENSE ${tool_pom}/pom.xml
       ${tool_pom}/pom.properties org/tolvarin/wrapper/NativeWrapper.class org/tolvarin/wrapper/rewrite/ModuleFile.class
       org/tolvarin/wrapper/rewrite/WrappingWriter.class org/tolvarin/wrapper/agent/Agent.class
       org/tolvarin/wrapper/cli/Main.class org/tolvarin/wrapper/runtime/NativeCalls.class
       org/tolvarin/wrapper/runtime/NativeCallEvent.class)
foreach(entry ${list})
    if(entry MATCHES "^org/objectweb/|^org/tolvarin/wrapper/asm/|^META-INF/LICENSE.asm$|^module-info.class$")
        message(FATAL_ERROR "${TOOL} holds ${entry}: the tool carries nothing of ASM")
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
        "Can-Set-Native-Method-Prefix: true" "Boot-Class-Path: ${tool_name} native-wrapper.jar")
    string(FIND "\n${manifest}" "\n${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${TOOL}'s manifest has no '${line}':\n${manifest}")
    endif()
endforeach()
if(manifest MATCHES "ASM")
    message(FATAL_ERROR "${TOOL}'s manifest names ASM, which it does not carry:\n${manifest}")
endif()
# The pom it carries, which install:install-file installs: ASM in it is the
# tests' alone, which no build that uses the tool looks for.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${TOOL} ${tool_pom}/pom.xml WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${SCRATCH}/${tool_pom}/pom.xml pom)
string(REGEX MATCHALL "<dependency>([^<]|<[^/]|</[^d])*</dependency>" dependencies "${pom}")
if(NOT dependencies MATCHES "<artifactId>asm</artifactId>")
    message(FATAL_ERROR "${TOOL}'s ${tool_pom}/pom.xml: its tests' ASM not found among its dependencies:\n${pom}")
endif()
foreach(dependency ${dependencies})
    if(dependency MATCHES "<scope>test</scope>")
        continue()
    endif()
    string(REGEX REPLACE "[ \n]+" " " dependency "${dependency}")
    message(FATAL_ERROR "${TOOL}'s ${tool_pom}/pom.xml has a dependency of its own: ${dependency}")
endforeach()
# A Java agent's jar: every entry stored, none deflated.
execute_process(COMMAND unzip -Z ${TOOL} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
if(listing MATCHES "[^\n]* def[NXFS] [^\n]*")
    message(FATAL_ERROR "${TOOL} has a deflated entry, where a Java agent's must all be stored:\n${CMAKE_MATCH_0}")
endif()

expect(${PLUGIN} META-INF/maven/plugin.xml META-INF/LICENSE
       META-INF/maven/org.tolvarin/native-wrapper-maven-plugin/pom.xml
       org/tolvarin/wrapper/maven/WrapMojo.class org/tolvarin/wrapper/maven/HelpMojo.class)
message(STATUS "${TOOL} and ${PLUGIN} hold what they must")
