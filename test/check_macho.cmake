# Checks the built macOS library: a Mach-O x86-64 dylib whose install name is
# libtolvarin.so, that loads libSystem only, exports _Agent_OnLoad only and
# imports nothing but what the libSystem stub lists.
# Run as cmake -DLIBRARY=... -DOBJDUMP=... -DNM=... -DSTUB=... -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

run(headers ${OBJDUMP} --macho --private-headers ${LIBRARY})
if(NOT headers MATCHES "MH_MAGIC_64 +X86_64 +[A-Z_0-9]+ +0x[0-9a-f]+ +DYLIB ")
    list(APPEND failures "not a Mach-O 64-bit x86-64 dynamic library")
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

check_exports(_Agent_OnLoad ${NM} -g --defined-only ${LIBRARY})

run(imports ${NM} -u ${LIBRARY})
string(STRIP "${imports}" imports)
string(REPLACE "\n" ";" imports "${imports}")
file(READ ${STUB} stub)
string(REGEX MATCH "symbols: *\\[([^]]*)\\]" _ "${stub}")
string(REGEX REPLACE "[ \n,]+" ";" stubbed "${CMAKE_MATCH_1}")
foreach(symbol IN LISTS imports)
    if(NOT symbol IN_LIST stubbed)
        list(APPEND failures "imports ${symbol}, which the libSystem stub does not list")
    endif()
endforeach()

report_failures()
list(JOIN imports " " imports)
message(STATUS "${LIBRARY}: Mach-O 64-bit x86-64 dylib, install name libtolvarin.so, loads /usr/lib/libSystem.B.dylib only, exports _Agent_OnLoad only, imports ${imports}")
