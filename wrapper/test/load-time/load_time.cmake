# Load time: the tool's jar as a Java agent (-javaagent:), alone or beside
# the native agent, wrapping classes as they load. load_time_test, on every
# VM found (Java 8 and later): Shapes unmodified and the JDK's own natives
# (JdkNatives), the jar under other names. For a build of this machine's own
# platform, with Debian's libraries (tool_fixtures), load_time_programs_test:
# the tool on the build JDK and on JDK 24 or later, on Debian's libraries
# unmodified and on what a program sees.
set(_room ${CMAKE_CURRENT_LIST_DIR})

# JdkNatives, for the tool as a Java agent: in a folder, since the class
# loader would inflate a jar's classes with java.util.zip.Inflater, whose
# calls the tests count.
add_custom_command(OUTPUT ${_bin}/jdk-natives/JdkNatives.class
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_bin}/jdk-natives ${_room}/JdkNatives.java
    DEPENDS ${_room}/JdkNatives.java VERBATIM)
# The same built for Java 8, for the VMs before 17 (Java 8 and 11), beside
# Shapes's jar built for 8 (fixtures.cmake): the same names, the same report.
add_custom_command(OUTPUT ${_release8}/jdk-natives/JdkNatives.class
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -Xlint:-options -d ${_release8}/jdk-natives ${_room}/JdkNatives.java
    DEPENDS ${_room}/JdkNatives.java VERBATIM)
add_custom_target(jdk_natives ALL DEPENDS ${_bin}/jdk-natives/JdkNatives.class ${_release8}/jdk-natives/JdkNatives.class)

# The tool's jar under other names, and with a manifest that withholds the prefix.
set(_names ${_bin}/tool-names)
add_custom_command(OUTPUT ${_names}/plain/native-wrapper.jar ${_names}/other/tool.jar ${_names}/withheld/native-wrapper.jar
    COMMAND ${CMAKE_COMMAND} -DTOOL=${_tool} -DJAR=${Java_JAR_EXECUTABLE} -DOUT=${_names} -P ${_room}/tool_names.cmake
    DEPENDS ${_tool} native_wrapper ${_room}/tool_names.cmake VERBATIM)
add_custom_target(tool_names ALL DEPENDS ${_names}/plain/native-wrapper.jar ${_names}/other/tool.jar
                                         ${_names}/withheld/native-wrapper.jar)

add_executable(load_time_test ${_room}/load_time_test.cpp)
target_link_libraries(load_time_test PRIVATE tolvarin_testkit GTest::gtest_main)
target_compile_definitions(load_time_test PRIVATE ${_test_definitions}
    TOLVARIN_NATIVE_DIR="$<TARGET_FILE_DIR:shapes>")
add_dependencies(load_time_test tolvarin shapes native_wrapper_fixtures jdk_natives native_wrapper tool_names)
tolvarin_gtest(load_time_test VMS COST 20)

if(TARGET tool_fixtures)
    tolvarin_tool_test(load_time_programs_test ${_room}/load_time_programs_test.cpp)
    add_dependencies(load_time_programs_test jdk_natives)
endif()
