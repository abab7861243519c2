# The tool, the fixture rewritten by it at build time, and the tests; included
# by CMakeLists.txt when ASM is there.
add_jar(native_wrapper
    SOURCES src/tolvarin/example/NativeWrapper.java src/tolvarin/example/NativeCalls.java
    INCLUDE_JARS ${TOLVARIN_ASM_JAR}
    OUTPUT_NAME native-wrapper OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
get_target_property(_tool native_wrapper JAR_FILE)
set(_run_tool ${Java_JAVA_EXECUTABLE} -cp ${_tool}:${TOLVARIN_ASM_JAR} tolvarin.example.NativeWrapper)

# The fixture, as a class folder and as a jar, each rewritten by the tool.
set(_bin ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(OUTPUT ${_bin}/shapes-classes/Shapes.class
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_bin}/shapes-classes ${CMAKE_CURRENT_SOURCE_DIR}/test/Shapes.java
    DEPENDS test/Shapes.java VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes.jar
    COMMAND ${Java_JAR_EXECUTABLE} cf ${_bin}/shapes.jar -C ${_bin}/shapes-classes .
    DEPENDS ${_bin}/shapes-classes/Shapes.class VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes-wrapped.jar
    COMMAND ${_run_tool} ${_bin}/shapes.jar ${_bin}/shapes-wrapped.jar
    DEPENDS ${_bin}/shapes.jar native_wrapper VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes-wrapped-classes/Shapes.class
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_bin}/shapes-wrapped-classes
    COMMAND ${_run_tool} ${_bin}/shapes-classes ${_bin}/shapes-wrapped-classes
    DEPENDS ${_bin}/shapes-classes/Shapes.class native_wrapper VERBATIM)
set(_outputs ${_bin}/shapes-wrapped.jar ${_bin}/shapes-wrapped-classes/Shapes.class)

add_library(shapes MODULE test/shapes.c)
target_link_libraries(shapes PRIVATE tolvarin_jni)
set_target_properties(shapes PROPERTIES PREFIX "lib" SUFFIX ".so")

# Ids, one trivial native, and ManyThreads, which calls it from 8 threads:
# rewritten for the exact-count test, and for the call-rate benchmark.
add_jar(ids SOURCES test/Ids.java test/ManyThreads.java OUTPUT_DIR ${_bin})
add_custom_command(OUTPUT ${_bin}/ids-wrapped.jar
    COMMAND ${_run_tool} ${_bin}/ids.jar ${_bin}/ids-wrapped.jar
    DEPENDS ids ${_bin}/ids.jar native_wrapper VERBATIM)
list(APPEND _outputs ${_bin}/ids-wrapped.jar)
add_library(ids_native MODULE test/ids.c)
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

add_executable(native_wrapper_test test/native_wrapper_test.cpp)
target_link_libraries(native_wrapper_test PRIVATE tolvarin_testkit GTest::gtest_main)
target_compile_definitions(native_wrapper_test PRIVATE
    TOLVARIN_AGENT="$<TARGET_FILE:tolvarin>"
    TOLVARIN_NATIVE_DIR="$<TARGET_FILE_DIR:shapes>"
    TOLVARIN_BIN="${_bin}"
    TOLVARIN_IMAGE="${_image}"
    TOLVARIN_HAVE_IMAGE=$<BOOL:${_image}>
    TOLVARIN_JAVAAGENT="$<TARGET_PROPERTY:prefix_javaagent,JAR_FILE>"
    TOLVARIN_BUILD_JAVA="${Java_JAVA_EXECUTABLE}"
    TOLVARIN_TOOL_CLASSPATH="${_tool}:${TOLVARIN_ASM_JAR}")
add_dependencies(native_wrapper_test tolvarin shapes ids_native native_wrapper_fixtures prefix_javaagent)
tolvarin_gtest(native_wrapper_test)

# cmake --build --preset <preset> --target demo: the rewritten program on the
# agent, with its call counts.
add_custom_target(demo
    COMMAND ${Java_JAVA_EXECUTABLE} -agentpath:$<TARGET_FILE:tolvarin>
            -Djava.library.path=$<TARGET_FILE_DIR:shapes> -cp ${_bin}/shapes-wrapped.jar Shapes
    DEPENDS tolvarin shapes native_wrapper_fixtures
    USES_TERMINAL VERBATIM)
