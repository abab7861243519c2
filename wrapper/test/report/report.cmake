# The report: report_test, with the tool on the build JDK and on JDK 24 or
# later, at build time and at load time, for a build of this machine's own
# platform with Debian's libraries (tool_fixtures). Its reports are read
# back by read_report.py (against docs/report.schema.json) and the page
# opened in Debian's Chromium, its screenshot read by screenshot_check.py;
# TimedCalls, whose natives throw and recurse, for the report's time.
if(TARGET tool_fixtures)
    set(_room ${CMAKE_CURRENT_LIST_DIR})
    # Two versions of gen2.X, each in a folder named classes, as two web
    # applications have them.
    set(_versions_source ${_room}/versions)
    add_custom_command(OUTPUT ${_fx}/versions/1/classes/gen2/X.class ${_fx}/versions/2/classes/gen2/X.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx}/versions
        COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_fx}/versions/1/classes ${_versions_source}/1/gen2/X.java
        COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_fx}/versions/2/classes ${_versions_source}/2/gen2/X.java
        DEPENDS ${_versions_source}/1/gen2/X.java ${_versions_source}/2/gen2/X.java VERBATIM)
    # TimedCalls, in a folder, and its natives: one that throws, one that
    # calls back into Java and so into itself.
    add_custom_command(OUTPUT ${_fx}/timed-calls/TimedCalls.class
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_fx}/timed-calls
        COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -d ${_fx}/timed-calls ${_room}/TimedCalls.java
        DEPENDS ${_room}/TimedCalls.java VERBATIM)
    add_library(timed_calls MODULE ${_room}/timed_calls.c)
    target_link_libraries(timed_calls PRIVATE tolvarin_jni)
    set_target_properties(timed_calls PROPERTIES PREFIX "lib" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${_fx})
    add_custom_target(report_fixtures ALL DEPENDS ${_fx}/versions/2/classes/gen2/X.class
                      ${_fx}/timed-calls/TimedCalls.class timed_calls)

    tolvarin_tool_test(report_test ${_room}/report_test.cpp)
    target_compile_definitions(report_test PRIVATE
        TOLVARIN_READ_REPORT="${_room}/read_report.py"
        TOLVARIN_REPORT_SCHEMA="${PROJECT_SOURCE_DIR}/docs/report.schema.json"
        TOLVARIN_SCREENSHOT_CHECK="${_room}/screenshot_check.py")
    add_dependencies(report_test report_fixtures)
endif()
