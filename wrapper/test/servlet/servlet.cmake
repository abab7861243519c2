# Web applications in a servlet container: Debian's Tomcat 10 (tomcat10-common
# for the server, tomcat10-admin for its manager), started by the test with a
# base of its own, on a loopback port it chooses, and stopped after. Two
# small applications, each with Debian's zstd-jni in WEB-INF/lib and the
# servlet ZstdServlet (with a native of its own in WEB-INF/classes, which no
# library binds): zstdapp binds the system's libzstd-jni.so, as only one
# class loader at a time may; otherapp carries a copy of it, which zstd-jni
# extracts for its loader, so that both run in one VM. servlet_test, with the
# tool on JDK 17 and on JDK 25, at load time and with each WAR wrapped whole
# at build time.
set(_servlet_room ${CMAKE_CURRENT_LIST_DIR})
set(_tomcat_home /usr/share/tomcat10)
set(_tomcat_manager /usr/share/tomcat10-admin/manager)
if(NOT TARGET tool_fixtures)
    return()
endif()
if(NOT EXISTS ${_tomcat_home}/bin/bootstrap.jar OR NOT EXISTS ${_tomcat_manager}/WEB-INF/web.xml)
    tolvarin_missing_test(native_wrapper.tomcat
        "${_tomcat_home}/bin/bootstrap.jar or ${_tomcat_manager} (Debian: tomcat10-common, tomcat10-admin)")
    return()
endif()

set(_apps ${_bin}/servlet)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(_zstd_arch amd64)  # the VM's os.arch, by which zstd-jni names its bundled library
else()
    set(_zstd_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(_zstd_native /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libzstd-jni.so)
add_custom_command(OUTPUT ${_apps}/zstdapp.war ${_apps}/otherapp.war
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_apps}
    COMMAND ${Java_JAVAC_EXECUTABLE} ${TOLVARIN_JAVAC_RELEASE} -cp ${_tomcat_home}/lib/servlet-api.jar:${_jar_zstd-jni}
            -d ${_apps}/zstdapp/WEB-INF/classes ${_servlet_room}/ZstdServlet.java
    COMMAND ${CMAKE_COMMAND} -E copy ${_servlet_room}/web.xml ${_apps}/zstdapp/WEB-INF/web.xml
    COMMAND ${CMAKE_COMMAND} -E copy ${_jar_zstd-jni} ${_apps}/zstdapp/WEB-INF/lib/zstd-jni.jar
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_apps}/zstdapp ${_apps}/otherapp
    COMMAND ${CMAKE_COMMAND} -E copy ${_zstd_native}
            ${_apps}/otherapp/WEB-INF/classes/linux/${_zstd_arch}/libzstd-jni.so
    COMMAND ${Java_JAR_EXECUTABLE} cf ${_apps}/zstdapp.war -C ${_apps}/zstdapp .
    COMMAND ${Java_JAR_EXECUTABLE} cf ${_apps}/otherapp.war -C ${_apps}/otherapp .
    DEPENDS ${_servlet_room}/ZstdServlet.java ${_servlet_room}/web.xml VERBATIM)
add_custom_target(servlet_apps ALL DEPENDS ${_apps}/zstdapp.war ${_apps}/otherapp.war)

tolvarin_tool_test(servlet_test ${_servlet_room}/servlet_test.cpp)
add_dependencies(servlet_test servlet_apps)
target_compile_definitions(servlet_test PRIVATE TOLVARIN_APPS="${_apps}" TOLVARIN_TOMCAT_CONF="${_servlet_room}/conf"
    TOLVARIN_TOMCAT_HOME="${_tomcat_home}" TOLVARIN_ZSTD_NATIVE="${_zstd_native}")
