# The Maven plugin in a user's build (maven_plugin_test): the sample project
# (sample/), its native, and Maven on the build's local repository, one Maven
# at a time there; Maven on the build JDK and on JDK 8 and 11 (the older
# JDKs' private root: TOLVARIN_OLDER_JDKS). For a build of this machine's own
# platform, with Debian's libraries (tool_fixtures): the sample wraps Debian's
# zstd-jni. Surefire 3 comes from the private root that scripts/setup.sh
# unpacks (Debian 12 has 2.22.3 only); without it its test is skipped.
if(TARGET tool_fixtures)
    set(_room ${CMAKE_CURRENT_LIST_DIR})
    set(_surefire3 ${TOLVARIN_VM_ROOTS}/unstable-libsurefire-java/usr/share/maven-repo)
    file(GLOB _surefire3_versions LIST_DIRECTORIES true RELATIVE ${_surefire3}/org/apache/maven/plugins/maven-surefire-plugin
         ${_surefire3}/org/apache/maven/plugins/maven-surefire-plugin/3.*)
    list(SORT _surefire3_versions COMPARE NATURAL)
    set(_surefire3_version "")
    if(_surefire3_versions)
        list(POP_BACK _surefire3_versions _surefire3_version)
    endif()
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
        TOLVARIN_INSTALL_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/maven-install.sh"
        TOLVARIN_BUILD_FOLDER="${CMAKE_BINARY_DIR}"
        TOLVARIN_UNPACKED="${CMAKE_BINARY_DIR}/package-check/unpacked/${TOLVARIN_PACKAGE_NAME}"
        TOLVARIN_SUREFIRE3_REPOSITORY="${_surefire3}"
        TOLVARIN_SUREFIRE3_VERSION="${_surefire3_version}"
        TOLVARIN_VERSION="${PROJECT_VERSION}"
        TOLVARIN_TEST_ASM_VERSION="${_asm_version}"
        TOLVARIN_SAMPLE_SOURCE="${_room}/sample"
        TOLVARIN_SAMPLE_NATIVE_DIR="${_bin}/maven-sample-native")
    add_dependencies(maven_plugin_test tolvarin sample_native native_wrapper)
    # The release archive as the package test unpacked it (a test installs from it).
    tolvarin_gtest(maven_plugin_test VMS LOCK maven-repository REQUIRES packaged)
endif()
