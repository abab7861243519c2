# The fixtures rewritten by the tool at build time, and the tests that run
# them on the agent; included by CMakeLists.txt with the Java tests.
set(_bin ${CMAKE_CURRENT_BINARY_DIR})

set(_run_tool ${Java_JAVA_EXECUTABLE} -jar ${_tool})

# The fixture, as a class folder and as a jar, each rewritten by the tool.
add_custom_command(OUTPUT ${_bin}/shapes-classes/Shapes.class
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_bin}/shapes-classes ${CMAKE_CURRENT_SOURCE_DIR}/test/fixtures/Shapes.java
    DEPENDS test/fixtures/Shapes.java VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes.jar
    COMMAND ${Java_JAR_EXECUTABLE} cf ${_bin}/shapes.jar -C ${_bin}/shapes-classes .
    DEPENDS ${_bin}/shapes-classes/Shapes.class VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes-wrapped.jar
    COMMAND ${_run_tool} ${_bin}/shapes.jar ${_bin}/shapes-wrapped.jar
    DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes-wrapped-classes/Shapes.class
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_bin}/shapes-wrapped-classes
    COMMAND ${_run_tool} ${_bin}/shapes-classes ${_bin}/shapes-wrapped-classes
    DEPENDS ${_bin}/shapes-classes/Shapes.class native_wrapper ${_tool} VERBATIM)
set(_outputs ${_bin}/shapes-wrapped.jar ${_bin}/shapes-wrapped-classes/Shapes.class)

# On JDK 24 and later: the same fixture rewritten by the tool on that JDK,
# and the fixture of current Java (Current with Shapes, compiled for release
# 25) rewritten from a folder and from a jar, for the tests on that JDK.
set(_current_release 0)
if(TOLVARIN_JDK_CURRENT AND TOLVARIN_HOST_TARGET)
    set(_java_current ${TOLVARIN_JDK_CURRENT}/bin/java)
    set(_run_current_tool ${_java_current} -jar ${_tool})
    add_custom_command(OUTPUT ${_bin}/shapes-wrapped-current.jar
        COMMAND ${_run_current_tool} ${_bin}/shapes.jar ${_bin}/shapes-wrapped-current.jar
        DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
    java_release(${TOLVARIN_JDK_CURRENT} _current_release)
    set(_current ${_bin}/current)
    add_custom_command(OUTPUT ${_current}/classes/Current.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_current}/classes
        COMMAND ${TOLVARIN_JDK_CURRENT}/bin/javac --release ${_current_release} -parameters -d ${_current}/classes
                ${CMAKE_CURRENT_SOURCE_DIR}/test/Current.java ${CMAKE_CURRENT_SOURCE_DIR}/test/fixtures/Shapes.java
        DEPENDS test/Current.java test/fixtures/Shapes.java VERBATIM)
    add_custom_command(OUTPUT ${_current}/current.jar
        COMMAND ${TOLVARIN_JDK_CURRENT}/bin/jar --create --file ${_current}/current.jar -C ${_current}/classes .
        DEPENDS ${_current}/classes/Current.class VERBATIM)
    add_custom_command(OUTPUT ${_current}/wrapped.jar
        COMMAND ${_run_current_tool} ${_current}/current.jar ${_current}/wrapped.jar
        DEPENDS ${_current}/current.jar native_wrapper ${_tool} VERBATIM)
    add_custom_command(OUTPUT ${_current}/wrapped-classes/Current.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_current}/wrapped-classes
        COMMAND ${_run_current_tool} ${_current}/classes ${_current}/wrapped-classes
        DEPENDS ${_current}/classes/Current.class native_wrapper ${_tool} VERBATIM)
    list(APPEND _outputs ${_bin}/shapes-wrapped-current.jar ${_current}/wrapped.jar
         ${_current}/wrapped-classes/Current.class)
endif()

add_library(shapes MODULE test/fixtures/shapes.c)
target_link_libraries(shapes PRIVATE tolvarin_jni)
set_target_properties(shapes PROPERTIES PREFIX "lib" SUFFIX ".so")

# Ids, one trivial native, ManyThreads, which calls it from 8 threads, and
# HookCalls, which calls it from shutdown hooks: rewritten for the
# exact-count tests, and for the call-rate benchmark.
add_jar(ids SOURCES test/fixtures/Ids.java test/fixtures/ManyThreads.java test/fixtures/HookCalls.java OUTPUT_DIR ${_bin})
add_custom_command(OUTPUT ${_bin}/ids-wrapped.jar
    COMMAND ${_run_tool} ${_bin}/ids.jar ${_bin}/ids-wrapped.jar
    DEPENDS ids ${_bin}/ids.jar native_wrapper ${_tool} VERBATIM)
add_custom_command(OUTPUT ${_bin}/ids-jfr.jar
    COMMAND ${_run_tool} --jfr ${_bin}/ids.jar ${_bin}/ids-jfr.jar
    DEPENDS ids ${_bin}/ids.jar native_wrapper ${_tool} VERBATIM)
add_custom_command(OUTPUT ${_bin}/ids-time.jar
    COMMAND ${_run_tool} --time ${_bin}/ids.jar ${_bin}/ids-time.jar
    DEPENDS ids ${_bin}/ids.jar native_wrapper ${_tool} VERBATIM)
list(APPEND _outputs ${_bin}/ids-wrapped.jar ${_bin}/ids-jfr.jar ${_bin}/ids-time.jar)

# The fixture wrapped with --jfr, and Sleeper: a native that sleeps longer
# than the event's default threshold, and a quick one.
add_custom_command(OUTPUT ${_bin}/shapes-jfr.jar
    COMMAND ${_run_tool} --jfr ${_bin}/shapes.jar ${_bin}/shapes-jfr.jar
    DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
add_jar(sleeper SOURCES test/fixtures/Sleeper.java test/fixtures/NativeCallEvents.java OUTPUT_DIR ${_bin})
add_custom_command(OUTPUT ${_bin}/sleeper-jfr.jar
    COMMAND ${_run_tool} --jfr ${_bin}/sleeper.jar ${_bin}/sleeper-jfr.jar
    DEPENDS sleeper ${_bin}/sleeper.jar native_wrapper ${_tool} VERBATIM)
list(APPEND _outputs ${_bin}/shapes-jfr.jar ${_bin}/sleeper-jfr.jar)
add_library(sleeper_native MODULE test/fixtures/sleeper.c)
target_link_libraries(sleeper_native PRIVATE tolvarin_jni)
set_target_properties(sleeper_native PROPERTIES PREFIX "lib" OUTPUT_NAME sleeper SUFFIX ".so"
                      LIBRARY_OUTPUT_DIRECTORY ${_bin})
add_library(ids_native MODULE test/fixtures/ids.c)
target_link_libraries(ids_native PRIVATE tolvarin_jni)
set_target_properties(ids_native PROPERTIES PREFIX "lib" OUTPUT_NAME ids SUFFIX ".so"
                      LIBRARY_OUTPUT_DIRECTORY ${_bin})

# A runtime image with java.base alone, where there is no java.lang.instrument,
# made with the build JDK's jlink when the target is the JDK's own platform.
set(_image "")
if(TOLVARIN_HOST_TARGET)
    find_program(TOLVARIN_JLINK jlink PATHS ${TOLVARIN_JDK}/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
                 REQUIRED)
    set(_image ${_bin}/java-base-image)
    add_custom_command(OUTPUT ${_image}/bin/java
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_image}
        COMMAND ${TOLVARIN_JLINK} --add-modules java.base --strip-debug --no-header-files
                --no-man-pages --output ${_image}
        VERBATIM)
    list(APPEND _outputs ${_image}/bin/java)
endif()
add_custom_target(native_wrapper_fixtures ALL DEPENDS ${_outputs})

# What every test program of the tool is told: the agent, the build's
# folder, the tool's jar, the build JDK's java and the recording settings.
set(_test_definitions
    TOLVARIN_AGENT="$<TARGET_FILE:tolvarin>"
    TOLVARIN_BIN="${_bin}"
    TOLVARIN_TOOL="${_tool}"
    TOLVARIN_BUILD_JAVA="${Java_JAVA_EXECUTABLE}"
    TOLVARIN_JFC="${CMAKE_CURRENT_SOURCE_DIR}/test/fixtures/threshold-0.jfc")
if(TOLVARIN_HOST_TARGET)
    include(tool_tests.cmake)
endif()

add_executable(native_wrapper_test test/native_wrapper_test.cpp)
target_link_libraries(native_wrapper_test PRIVATE tolvarin_testkit GTest::gtest_main)
target_compile_definitions(native_wrapper_test PRIVATE ${_test_definitions}
    TOLVARIN_NATIVE_DIR="$<TARGET_FILE_DIR:shapes>"
    TOLVARIN_IMAGE="${_image}"
    TOLVARIN_HAVE_IMAGE=$<BOOL:${_image}>
    TOLVARIN_JAVAAGENT="$<TARGET_PROPERTY:prefix_javaagent,JAR_FILE>"
    TOLVARIN_JAVA_CURRENT="$<$<BOOL:${_current_release}>:${_java_current}>"
    TOLVARIN_CURRENT_RELEASE=${_current_release}
    TOLVARIN_CURRENT="${_bin}/current"
    TOLVARIN_CURRENT_EXPECTED=$<BOOL:${TOLVARIN_HOST_TARGET}>)
add_dependencies(native_wrapper_test tolvarin shapes ids_native sleeper_native native_wrapper_fixtures prefix_javaagent)
tolvarin_gtest(native_wrapper_test VMS COST 10)

# cmake --build --preset <preset> --target demo: the rewritten program on the
# agent, with its call counts.
add_custom_target(demo
    COMMAND ${Java_JAVA_EXECUTABLE} -agentpath:$<TARGET_FILE:tolvarin>
            -Djava.library.path=$<TARGET_FILE_DIR:shapes> -cp ${_bin}/shapes-wrapped.jar Shapes
    DEPENDS tolvarin shapes native_wrapper_fixtures
    USES_TERMINAL VERBATIM)
