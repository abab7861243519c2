# The Maven plugin in a user's build (maven_plugin_test): the sample project
# (sample/), its native, and Maven on the build's local repository, one Maven
# at a time there; Maven on the build JDK and on JDK 8 and 11 (the older
# JDKs' private root: TOLVARIN_OLDER_JDKS). For a build of this machine's own platform, with Debian's
# libraries (tool_fixtures): the sample wraps Debian's zstd-jni.
if(TARGET tool_fixtures)
    set(_room ${CMAKE_CURRENT_LIST_DIR})
    add_library(sample_native MODULE ${_room}/sample/sample.c)
    target_link_libraries(sample_native PRIVATE tolvarin_jni)
    set_target_properties(sample_native PROPERTIES PREFIX "lib" OUTPUT_NAME sample SUFFIX ".so"
                          LIBRARY_OUTPUT_DIRECTORY ${_bin}/maven-sample-native)
    add_executable(maven_plugin_test ${_room}/maven_plugin_test.cpp)
    target_link_libraries(maven_plugin_test PRIVATE tolvarin_testkit GTest::gtest_main)
    target_compile_definitions(maven_plugin_test PRIVATE
        TOLVARIN_AGENT="$<TARGET_FILE:tolvarin>"
        TOLVARIN_BUILD_JAVA="${Java_JAVA_EXECUTABLE}"
        TOLVARIN_BIN="${_bin}"
        TOLVARIN_JDK="${TOLVARIN_JDK}"
        TOLVARIN_OLDER_JDKS="$<JOIN:${TOLVARIN_OLDER_JDKS},:>"
        TOLVARIN_MAVEN="${TOLVARIN_MAVEN}"
        TOLVARIN_SETTINGS="${CMAKE_CURRENT_SOURCE_DIR}/maven/settings.xml"
        TOLVARIN_REPOSITORY="${TOLVARIN_MAVEN_REPOSITORY}"
        TOLVARIN_VERSION="${PROJECT_VERSION}"
        TOLVARIN_SAMPLE_SOURCE="${_room}/sample"
        TOLVARIN_SAMPLE_NATIVE_DIR="${_bin}/maven-sample-native")
    add_dependencies(maven_plugin_test tolvarin sample_native native_wrapper)
    tolvarin_gtest(maven_plugin_test VMS LOCK maven-repository)
endif()
