# JDK images: run-time images made by the tool (image) from each JDK (17
# from its jmods, the current one from its run-time image): java.base with
# the agent inside, javac, java.instrument and jlink with it, java.base without it,
# the management agent (JMX over the JDK's local connector) with it, java.base
# with it and the JDK's natives timed (--time);
# ImageCalls, which calls the JDK's own natives (Java 17: it walks the stack),
# ImageApi, what reflection shows of java.base in public, and Waiters,
# 1,000 virtual threads that wait (Java 21). jdk_image_test runs them, for a
# build of this machine's own platform.
if(TOLVARIN_HOST_TARGET)
    set(_room ${CMAKE_CURRENT_LIST_DIR})
    set(_images ${_bin}/jdk-images)
    set(_image_outputs "")
    set(_jdks 17 ${TOLVARIN_JDK})
    if(TOLVARIN_JDK_CURRENT)
        list(APPEND _jdks current ${TOLVARIN_JDK_CURRENT})
    endif()
    while(_jdks)
        list(POP_FRONT _jdks _name _home)
        file(WRITE ${_images}/${_name}.jdk "${_home}\n")  # for bench/jdkimage.sh
        # Each kind: its name, its modules, whether the agent is inside.
        foreach(_kind "base-agent;java.base;1" "tools-agent;jdk.compiler,java.instrument,jdk.jlink;1" "base;java.base;0"
                      "management-agent;jdk.management.agent;1" "base-agent-time;java.base;1")
            list(GET _kind 1 _modules)
            list(GET _kind 2 _with_agent)
            list(GET _kind 0 _kind)
            set(_agent "")
            if(_with_agent)
                set(_agent --agent $<TARGET_FILE:tolvarin>)
            endif()
            set(_time "")
            if(_kind MATCHES "-time$")
                set(_time --time)
            endif()
            set(_made ${_images}/${_name}-${_kind})
            add_custom_command(OUTPUT ${_made}/bin/java
                COMMAND ${CMAKE_COMMAND} -E rm -rf ${_made}
                COMMAND ${_home}/bin/java -jar ${_tool} image --jdk ${_home} --modules ${_modules} ${_agent} ${_time} ${_made}
                DEPENDS native_wrapper ${_tool} tolvarin VERBATIM)
            list(APPEND _image_outputs ${_made}/bin/java)
        endforeach()
    endwhile()
    add_custom_command(OUTPUT ${_bin}/image-calls.jar
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_bin}/image-calls
        COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -d ${_bin}/image-calls ${_room}/ImageCalls.java ${_room}/ImageApi.java
        COMMAND ${Java_JAR_EXECUTABLE} cf ${_bin}/image-calls.jar -C ${_bin}/image-calls .
        DEPENDS ${_room}/ImageCalls.java ${_room}/ImageApi.java VERBATIM)
    set(_waiters "")
    if(TOLVARIN_JDK_CURRENT)
        set(_waiters ${_bin}/waiters/Waiters.class)
        add_custom_command(OUTPUT ${_waiters}
            COMMAND ${TOLVARIN_JDK_CURRENT}/bin/javac --release 21 -d ${_bin}/waiters ${_room}/Waiters.java
            DEPENDS ${_room}/Waiters.java VERBATIM)
    endif()
    add_custom_target(jdk_images ALL DEPENDS ${_image_outputs} ${_bin}/image-calls.jar ${_waiters})
    add_executable(jdk_image_test ${_room}/jdk_image_test.cpp)
    target_link_libraries(jdk_image_test PRIVATE tolvarin_testkit GTest::gtest_main)
    target_compile_definitions(jdk_image_test PRIVATE ${_test_definitions}
        TOLVARIN_SOURCE="${_room}"
        TOLVARIN_IMAGES="${_images}"
        TOLVARIN_NATIVE_DIR="$<TARGET_FILE_DIR:shapes>"
        TOLVARIN_JDK_HOME="${TOLVARIN_JDK}"
        TOLVARIN_JDK_CURRENT_HOME="${TOLVARIN_JDK_CURRENT}")
    add_dependencies(jdk_image_test tolvarin jdk_images shapes native_wrapper_fixtures)
    tolvarin_gtest(jdk_image_test VMS COST 10)
    # The image's report as a program's (image_report_test), on the tool's fixtures.
    tolvarin_tool_test(image_report_test ${_room}/image_report_test.cpp)
    target_compile_definitions(image_report_test PRIVATE
        TOLVARIN_IMAGES="${_images}"
        TOLVARIN_JDK_HOME="${TOLVARIN_JDK}"
        TOLVARIN_JDK_CURRENT_HOME="${TOLVARIN_JDK_CURRENT}")
    add_dependencies(image_report_test jdk_images)
endif()
