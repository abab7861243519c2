# Checks the built macOS library: a Mach-O dylib of the CPU type CPUS whose
# install name is libtolvarin.so, that loads libSystem only and exports and
# imports exactly EXPORTS and IMPORTS. Run as cmake -DLIBRARY=... -DOBJDUMP=...
# -DNM=... -DCPUS=... -DEXPORTS=... -DIMPORTS=... -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

run(headers ${OBJDUMP} --macho --private-headers ${LIBRARY})
if(NOT headers MATCHES "MH_MAGIC_64 +${CPUS} +[A-Z_0-9]+ +0x[0-9a-f]+ +DYLIB ")
    list(APPEND failures "not a Mach-O 64-bit ${CPUS} dynamic library")
endif()
string(REGEX MATCH "cmd LC_ID_DYLIB\n[^\n]*\n *name ([^\n]*) \\(offset" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "libtolvarin.so")
    list(APPEND failures "install name is '${CMAKE_MATCH_1}', not libtolvarin.so")
endif()
string(REGEX MATCHALL "cmd LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB\n[^\n]*\n *name [^\n]*" loads "${headers}")
string(REGEX REPLACE "cmd [A-Z_]+\n[^\n]*\n *name ([^\n]*) \\(offset [0-9]+\\)" "\\1" loads "${loads}")
if(NOT loads STREQUAL "/usr/lib/libSystem.B.dylib")
    list(APPEND failures "loads '${loads}', not just /usr/lib/libSystem.B.dylib")
endif()

check_exports(${NM} -g --defined-only ${LIBRARY})

run(imports ${NM} -u ${LIBRARY})
symbol_names(imports "${imports}")
check_list("imports" "${IMPORTS}" "${imports}")

report_failures()
list(JOIN imports " " imports)
message(STATUS "${LIBRARY}: Mach-O 64-bit ${CPUS} dylib, install name libtolvarin.so, loads /usr/lib/libSystem.B.dylib only, exports ${EXPORTS} only, imports ${imports}")
