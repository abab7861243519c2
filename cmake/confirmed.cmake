# The lines a successful load writes to standard output, as one C string
# (TOLVARIN_CONFIRMED in <confirmed.h>); the benchmark reads the same file.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../test/confirmed.txt _confirmed)
string(REPLACE "\\" "\\\\" _confirmed "${_confirmed}")
string(REPLACE "\"" "\\\"" _confirmed "${_confirmed}")
string(REPLACE "\n" "\\n" _confirmed "${_confirmed}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test/include/confirmed.h
     CONTENT "#define TOLVARIN_CONFIRMED \"${_confirmed}\"\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../test/confirmed.txt)
add_library(tolvarin_confirmed INTERFACE)
target_include_directories(tolvarin_confirmed INTERFACE ${CMAKE_BINARY_DIR}/test/include)
