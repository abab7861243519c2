# The report: report_test (its forms at exit) and report_command_test (the
# command report), with the tool on the build JDK and on JDK 24 or later, at
# build time and at load time, for a build of this machine's own platform
# with Debian's libraries (tool_fixtures). Their reports are read back by
# read_report.py (against docs/report.schema.json) and the pages opened in
# Debian's Chromium: page_width_check.py fails a page that scrolls
# sideways, screenshot_check.py reads a screenshot.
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
    add_custom_target(report_fixtures ALL DEPENDS ${_fx}/versions/2/classes/gen2/X.class)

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
