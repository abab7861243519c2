# Finds the JDK whose jni.h and jvmti.h the agent is built with: JAVA_HOME
# when it is set, else (on macOS) /usr/libexec/java_home, else the JDK that the
# javac on PATH belongs to. Nothing of the JDK is linked.
if(NOT TOLVARIN_JDK)
    if(NOT "$ENV{JAVA_HOME}" STREQUAL "")
        set(_jdk "$ENV{JAVA_HOME}")
    elseif(CMAKE_HOST_APPLE AND EXISTS /usr/libexec/java_home)
        # macOS: /usr/bin/javac is a launcher outside any JDK.
        execute_process(COMMAND /usr/libexec/java_home OUTPUT_VARIABLE _jdk
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
    else()
        find_program(TOLVARIN_JAVAC javac NO_CMAKE_FIND_ROOT_PATH)
        if(NOT TOLVARIN_JAVAC)
            message(FATAL_ERROR "No JDK found: set JAVA_HOME or put javac on PATH")
        endif()
        file(REAL_PATH "${TOLVARIN_JAVAC}" _javac)
        cmake_path(GET _javac PARENT_PATH _bin)
        cmake_path(GET _bin PARENT_PATH _jdk)
    endif()
    set(TOLVARIN_JDK "${_jdk}" CACHE PATH "JDK that supplies jni.h and jvmti.h")
endif()

if(NOT EXISTS "${TOLVARIN_JDK}/include/jni.h" OR NOT EXISTS "${TOLVARIN_JDK}/include/jvmti.h")
    message(FATAL_ERROR "${TOLVARIN_JDK} has no include/jni.h and include/jvmti.h")
endif()

# jni_md.h: the target platform's own; a Linux JDK has no darwin one, and its
# linux one has the same definitions on x86-64. For Windows the project's own
# (windows/include): a Linux JDK's is wrong there.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(_md "${CMAKE_CURRENT_LIST_DIR}/../windows/include")
elseif(APPLE AND EXISTS "${TOLVARIN_JDK}/include/darwin/jni_md.h")
    set(_md "${TOLVARIN_JDK}/include/darwin")
elseif(EXISTS "${TOLVARIN_JDK}/include/linux/jni_md.h")
    set(_md "${TOLVARIN_JDK}/include/linux")
else()
    message(FATAL_ERROR "${TOLVARIN_JDK}/include has no jni_md.h for this platform")
endif()

add_library(tolvarin_jni INTERFACE)
target_include_directories(tolvarin_jni SYSTEM INTERFACE "${TOLVARIN_JDK}/include" "${_md}")
message(STATUS "JNI headers: ${TOLVARIN_JDK}/include")
