# The tool as a user runs it, on the build JDK and on JDK 24 or later (the
# class-file API part): on fixtures of its own (a modular jar, a signed jar, a
# Serializable class, classes for --exclude, class loaders, a truncated class)
# and on real JNI libraries from Debian (JNA, zstd-jni, sqlite-jdbc), each
# compared with a run of the original. For a build of this machine's own
# platform: Debian's libraries are this machine's. tool_test.cpp holds the
# tests; the fixtures are built here.

set(_fx ${_bin}/fixtures)
set(_fx_source ${CMAKE_CURRENT_SOURCE_DIR}/test/fixtures)
set(_libraries "")
foreach(_library jna zstd-jni sqlite-jdbc asm)
    find_file(_jar_${_library} ${_library}.jar PATHS /usr/share/java NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT _jar_${_library})
        tolvarin_missing_test(native_wrapper.${_library}
            "/usr/share/java/${_library}.jar (Debian: libjna-java, libzstd-jni-java, libxerial-sqlite-jdbc-java, libasm-java)")
        return()
    endif()
endforeach()

file(GLOB_RECURSE _fx_sources CONFIGURE_DEPENDS ${_fx_source}/org/*.java)
file(GLOB_RECURSE _modular_sources CONFIGURE_DEPENDS ${_fx_source}/modular/*.java)
set(_jar ${Java_JAR_EXECUTABLE})
add_custom_command(OUTPUT ${_fx}/stored.jar ${_fx}/loaders.jar ${_fx}/direct.jar ${_fx}/excluded.jar
                          ${_fx}/programs.jar ${_fx}/modular.jar ${_fx}/merge.jar ${_fx}/merge-lib.jar
                          ${_fx}/safety.jar ${_fx}/redefiner.jar
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx}/classes ${_fx}/modular-classes
    # -parameters: a native's parameter names, which a wrapper keeps.
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -parameters -cp ${_jar_jna}:${_jar_zstd-jni}:${_jar_asm}
            -d ${_fx}/classes ${_fx_sources}
    COMMAND ${_jar} cf ${_fx}/stored.jar -C ${_fx}/classes org/example/stored
    COMMAND ${_jar} cf ${_fx}/loaders.jar -C ${_fx}/classes org/example/loaders
    COMMAND ${_jar} cf ${_fx}/direct.jar -C ${_fx}/classes org/example/jna
    COMMAND ${_jar} cf ${_fx}/excluded.jar -C ${_fx}/classes org/example/excluded
    COMMAND ${_jar} cf ${_fx}/programs.jar -C ${_fx}/classes org/example/libraries -C ${_fx}/classes org/example/serial
            -C ${_fx}/classes org/example/asm
    COMMAND ${_jar} cf ${_fx}/merge.jar -C ${_fx}/classes org/example/merge
    COMMAND ${_jar} cf ${_fx}/merge-lib.jar -C ${_fx}/classes org/example/mergelib
    # The load-time safety programs, and the second agent that redefines a class.
    COMMAND ${_jar} cf ${_fx}/safety.jar -C ${_fx}/classes org/example/safety
    COMMAND ${_jar} cfm ${_fx}/redefiner.jar ${_fx_source}/redefiner.mf -C ${_fx}/classes
            org/example/safety/Redefiner.class
    # jar records a modular jar's packages in its module-info (ModulePackages).
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_fx}/modular-classes ${_modular_sources}
    COMMAND ${_jar} --create --file ${_fx}/modular.jar -C ${_fx}/modular-classes .
    DEPENDS ${_fx_sources} ${_modular_sources} ${_fx_source}/redefiner.mf VERBATIM)

# A library built for Java 8, and the same for Java 11.
set(_old_source ${CMAKE_CURRENT_SOURCE_DIR}/test/fixtures8/org/example/old/Old.java)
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

# The natives of the modular fixture and of the class-loader one (a copy per
# loader: the VM binds a library to one loader only).
add_library(modular_native MODULE test/fixtures/modular.c)
target_link_libraries(modular_native PRIVATE tolvarin_jni)
set_target_properties(modular_native PROPERTIES PREFIX "lib" OUTPUT_NAME modular SUFFIX ".so"
                      LIBRARY_OUTPUT_DIRECTORY ${_fx})
add_custom_command(TARGET modular_native POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:modular_native> ${_fx}/twice-a.so
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:modular_native> ${_fx}/twice-b.so VERBATIM)

add_custom_target(tool_fixtures ALL DEPENDS ${_fx}/programs.jar ${_fx}/ids-signed.jar ${_fx}/truncated.jar
                  ${_fx}/old8.jar modular_native)

# What every test program of the tool on the build JDK and on JDK 24 or later
# is told (test/common/tool_kit.h): the tool's JDKs, these fixtures and
# Debian's libraries.
set(_tool_kit_definitions ${_test_definitions}
    TOLVARIN_JAVA_CURRENT="$<$<BOOL:${_current_release}>:${_java_current}>"
    TOLVARIN_JDK_BIN="${TOLVARIN_JDK}/bin"
    TOLVARIN_FIXTURES="${_fx}"
    TOLVARIN_JNA="${_jar_jna}"
    TOLVARIN_ZSTD="${_jar_zstd-jni}"
    TOLVARIN_SQLITE="${_jar_sqlite-jdbc}"
    TOLVARIN_ASM="${_jar_asm}"
    TOLVARIN_DEBIAN_JNI="/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/jni:/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")

# tolvarin_tool_test(TARGET SOURCE): such a test program, on these fixtures.
function(tolvarin_tool_test target source)
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE tolvarin_testkit GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ${_tool_kit_definitions})
    add_dependencies(${target} tolvarin tool_fixtures native_wrapper native_wrapper_fixtures)
    tolvarin_gtest(${target} VMS)
endfunction()

tolvarin_tool_test(tool_test test/tool_test.cpp)
target_compile_definitions(tool_test PRIVATE
    TOLVARIN_OLD_ROOT="${TOLVARIN_VM_ROOTS}/unstable-amd64")
