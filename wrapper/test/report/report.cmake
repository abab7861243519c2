# The report: report_test, with the tool on the build JDK and on JDK 24 or
# later, at build time and at load time, for a build of this machine's own
# platform with Debian's libraries (tool_fixtures). Its reports are read
# back by read_report.py (against docs/report.schema.json) and the page
# opened in Debian's Chromium, its screenshot read by screenshot_check.py.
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

    tolvarin_tool_test(report_test ${_room}/report_test.cpp)
    target_compile_definitions(report_test PRIVATE
        TOLVARIN_READ_REPORT="${_room}/read_report.py"
        TOLVARIN_REPORT_SCHEMA="${PROJECT_SOURCE_DIR}/docs/report.schema.json"
        TOLVARIN_SCREENSHOT_CHECK="${_room}/screenshot_check.py")
    add_dependencies(report_test report_fixtures)

    # Live counts: the MBean, the interval's reports, the periodic event.
    tolvarin_tool_test(live_report_test ${_room}/live_report_test.cpp)
    target_compile_definitions(live_report_test PRIVATE
        TOLVARIN_REPORT_SCHEMA="${PROJECT_SOURCE_DIR}/docs/report.schema.json")
endif()
