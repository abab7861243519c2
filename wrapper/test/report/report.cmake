# The report: report_test (its forms at exit) and report_command_test (the
# command report), with the tool on the build JDK and on JDK 24 or later, at
# build time and at load time, for a build of this machine's own platform
# with Debian's libraries (tool_fixtures). Their reports are read back by
# read_report.py (against docs/report.schema.json) and the pages opened in
# Debian's Chromium: page_width_check.py fails a page that scrolls
# sideways, screenshot_check.py reads a screenshot; TimedCalls, whose
# natives throw and recurse, for the report's time.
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

    # The report's forms at exit (report_test) and the command report
    # (report_command_test).
    foreach(_test report_test report_command_test)
        tolvarin_tool_test(${_test} ${_room}/${_test}.cpp)
        target_compile_definitions(${_test} PRIVATE
            TOLVARIN_READ_REPORT="${_room}/read_report.py"
            TOLVARIN_REPORT_SCHEMA="${PROJECT_SOURCE_DIR}/docs/report.schema.json"
            TOLVARIN_SCREENSHOT_CHECK="${_room}/screenshot_check.py"
            TOLVARIN_PAGE_WIDTH_CHECK="${_room}/page_width_check.py")
        add_dependencies(${_test} report_fixtures)
    endforeach()

    # Live counts: the MBean, the interval's reports, the periodic event.
    tolvarin_tool_test(live_report_test ${_room}/live_report_test.cpp)
    target_compile_definitions(live_report_test PRIVATE
        TOLVARIN_REPORT_SCHEMA="${PROJECT_SOURCE_DIR}/docs/report.schema.json")
endif()
