# Build time: the tool's command (java -jar native-wrapper.jar INPUT OUTPUT)
# and what it writes, run on the agent. native_wrapper_test: the fixtures
# rewritten here by the tool, on every VM found; the fixture of current Java
# (Current.java) on JDK 24 or later; the tool itself on Java 8 and 11; a
# java.base image; the tool's usage. For a build of this machine's own
# platform, with Debian's libraries (tool_fixtures), the tool on the build
# JDK and on JDK 24 or later:
# build_time_fixtures_test on fixtures of its own (and their refusals),
# build_time_libraries_test on Debian's JNA, zstd-jni and sqlite-jdbc,
# build_time_layouts_test on the layouts programs ship in (jars inside jars,
# web applications, folders of jars, several inputs).
set(_room ${CMAKE_CURRENT_LIST_DIR})

# Shapes, from its jar and from its class folder, rewritten by the tool.
add_custom_command(OUTPUT ${_bin}/shapes-wrapped.jar
    COMMAND ${_run_tool} ${_bin}/shapes.jar ${_bin}/shapes-wrapped.jar
    DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
add_custom_command(OUTPUT ${_bin}/shapes-wrapped-classes/Shapes.class
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_bin}/shapes-wrapped-classes
    COMMAND ${_run_tool} ${_bin}/shapes-classes ${_bin}/shapes-wrapped-classes
    DEPENDS ${_bin}/shapes-classes/Shapes.class native_wrapper ${_tool} VERBATIM)
set(_wrapped ${_bin}/shapes-wrapped.jar ${_bin}/shapes-wrapped-classes/Shapes.class)

# On JDK 24 and later: the same fixture rewritten by the tool on that JDK,
# and the fixture of current Java (Current with Shapes, compiled for release
# 25) rewritten from a folder and from a jar, for the tests on that JDK.
if(_current_release)
    set(_run_current_tool ${_java_current} -jar ${_tool} wrap)
    add_custom_command(OUTPUT ${_bin}/shapes-wrapped-current.jar
        COMMAND ${_run_current_tool} ${_bin}/shapes.jar ${_bin}/shapes-wrapped-current.jar
        DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
    set(_current ${_bin}/current)
    add_custom_command(OUTPUT ${_current}/classes/Current.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_current}/classes
        COMMAND ${TOLVARIN_JDK_CURRENT}/bin/javac --release ${_current_release} -parameters -d ${_current}/classes
                ${_room}/Current.java ${_fixtures}/Shapes.java
        DEPENDS ${_room}/Current.java ${_fixtures}/Shapes.java VERBATIM)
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
    list(APPEND _wrapped ${_bin}/shapes-wrapped-current.jar ${_current}/wrapped.jar
         ${_current}/wrapped-classes/Current.class)
endif()

# Shapes and Sleeper wrapped with --jfr.
add_custom_command(OUTPUT ${_bin}/shapes-jfr.jar
    COMMAND ${_run_tool} --jfr ${_bin}/shapes.jar ${_bin}/shapes-jfr.jar
    DEPENDS ${_bin}/shapes.jar native_wrapper ${_tool} VERBATIM)
add_custom_command(OUTPUT ${_bin}/sleeper-jfr.jar
    COMMAND ${_run_tool} --jfr ${_bin}/sleeper.jar ${_bin}/sleeper-jfr.jar
    DEPENDS sleeper ${_bin}/sleeper.jar native_wrapper ${_tool} VERBATIM)
list(APPEND _wrapped ${_bin}/shapes-jfr.jar ${_bin}/sleeper-jfr.jar)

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
    list(APPEND _wrapped ${_image}/bin/java)
endif()
add_custom_target(wrapped_fixtures ALL DEPENDS ${_wrapped})

add_executable(native_wrapper_test ${_room}/native_wrapper_test.cpp)
target_link_libraries(native_wrapper_test PRIVATE tolvarin_testkit GTest::gtest_main)
target_compile_definitions(native_wrapper_test PRIVATE ${_test_definitions}
    TOLVARIN_NATIVE_DIR="$<TARGET_FILE_DIR:shapes>"
    TOLVARIN_IMAGE="${_image}"
    TOLVARIN_HAVE_IMAGE=$<BOOL:${_image}>
    TOLVARIN_JAVAAGENT="$<TARGET_PROPERTY:prefix_javaagent,JAR_FILE>"
    TOLVARIN_JAVA_CURRENT="$<$<BOOL:${_current_release}>:${_java_current}>"
    TOLVARIN_CURRENT_RELEASE=${_current_release}
    TOLVARIN_CURRENT="${_bin}/current"
    TOLVARIN_CURRENT_EXPECTED=$<BOOL:${TOLVARIN_HOST_TARGET}>
    TOLVARIN_JDK="${TOLVARIN_JDK}"
    TOLVARIN_VERSION="${PROJECT_VERSION}")
add_dependencies(native_wrapper_test tolvarin shapes ids_native sleeper_native native_wrapper_fixtures
                 wrapped_fixtures prefix_javaagent)
tolvarin_gtest(native_wrapper_test VMS COST 10)

# cmake --build --preset <preset> --target demo: the rewritten program on the
# agent, with its call counts.
add_custom_target(demo
    COMMAND ${Java_JAVA_EXECUTABLE} -agentpath:$<TARGET_FILE:tolvarin>
            -Djava.library.path=$<TARGET_FILE_DIR:shapes> -cp ${_bin}/shapes-wrapped.jar Shapes
    DEPENDS tolvarin shapes wrapped_fixtures
    USES_TERMINAL VERBATIM)

if(TARGET tool_fixtures)
    # A library built for Java 8, and the same for Java 11.
    set(_old_source ${_room}/old-releases/org/example/old/Old.java)
    add_custom_command(OUTPUT ${_fx}/old8.jar ${_fx}/old11.jar
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx}/old8 ${_fx}/old11
        COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -d ${_fx}/old8 ${_old_source}
        COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -d ${_fx}/old11 ${_old_source}
        COMMAND ${_jar} cf ${_fx}/old8.jar -C ${_fx}/old8 .
        COMMAND ${_jar} cf ${_fx}/old11.jar -C ${_fx}/old11 .
        DEPENDS ${_old_source} VERBATIM)

    # A signed jar: Ids, signed with a key made for it here.
    add_custom_command(OUTPUT ${_fx}/ids-signed.jar
        COMMAND ${CMAKE_COMMAND} -E rm -f ${_fx}/fixture.keystore ${_fx}/ids-signed.jar
        COMMAND ${CMAKE_COMMAND} -E copy ${_bin}/ids.jar ${_fx}/ids-signed.jar
        COMMAND ${TOLVARIN_JDK}/bin/keytool -genkeypair -keystore ${_fx}/fixture.keystore -storepass fixture-only
                -keypass fixture-only -alias fixture -dname CN=fixture -keyalg RSA -keysize 2048 -validity 2
        COMMAND ${TOLVARIN_JDK}/bin/jarsigner -keystore ${_fx}/fixture.keystore -storepass fixture-only
                ${_fx}/ids-signed.jar fixture
        DEPENDS ids ${_bin}/ids.jar VERBATIM)

    # A truncated class file, in a jar and in a folder.
    add_custom_command(OUTPUT ${_fx}/truncated.jar ${_fx}/truncated/Ids.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx}/truncated ${_fx}/ids-unpacked
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_fx}/truncated ${_fx}/ids-unpacked
        COMMAND ${CMAKE_COMMAND} -E chdir ${_fx}/ids-unpacked ${CMAKE_COMMAND} -E tar xf ${_bin}/ids.jar
        COMMAND sh -c "head -c 100 ${_fx}/ids-unpacked/Ids.class > ${_fx}/truncated/Ids.class"
        COMMAND ${_jar} cf ${_fx}/truncated.jar -C ${_fx}/truncated .
        DEPENDS ids ${_bin}/ids.jar VERBATIM)
    add_custom_target(build_time_fixtures ALL DEPENDS ${_fx}/old8.jar ${_fx}/ids-signed.jar ${_fx}/truncated.jar)

    tolvarin_tool_test(build_time_fixtures_test ${_room}/build_time_fixtures_test.cpp)
    target_compile_definitions(build_time_fixtures_test PRIVATE TOLVARIN_OLD_ROOT="${TOLVARIN_VM_ROOTS}/unstable-amd64")
    add_dependencies(build_time_fixtures_test build_time_fixtures)
    tolvarin_tool_test(build_time_libraries_test ${_room}/build_time_libraries_test.cpp)
    # Executable jars, web applications, folders of jars and several inputs,
    # made with zip and read with unzip.
    find_program(TOLVARIN_ZIP zip NO_CMAKE_FIND_ROOT_PATH)
    find_program(TOLVARIN_UNZIP unzip NO_CMAKE_FIND_ROOT_PATH)
    if(TOLVARIN_ZIP AND TOLVARIN_UNZIP)
        tolvarin_tool_test(build_time_layouts_test ${_room}/build_time_layouts_test.cpp)
        add_dependencies(build_time_layouts_test build_time_fixtures wrapped_fixtures)
    else()
        tolvarin_missing_test(native_wrapper.layouts "zip and unzip (Debian: zip, unzip)")
    endif()
    # The MBean of classes wrapped at build time: in a named module, on Java 8, without java.management.
    tolvarin_tool_test(live_build_time_test ${_room}/live_build_time_test.cpp)
    target_compile_definitions(live_build_time_test PRIVATE TOLVARIN_OLD_ROOT="${TOLVARIN_VM_ROOTS}/unstable-amd64"
        TOLVARIN_IMAGE="${_image}" TOLVARIN_HAVE_IMAGE=$<BOOL:${_image}>)
    add_dependencies(live_build_time_test wrapped_fixtures)
endif()
