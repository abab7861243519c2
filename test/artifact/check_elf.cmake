# Checks the built Linux library: class and machine, its exports and imports,
# the libraries it needs and its hardening. Run as cmake -DLIBRARY=...
# -DCLASS=ELF32|ELF64 -DMACHINE=<readelf's name> -DEXPORTS=... -DIMPORTS=...
# -DWEAK_IMPORTS=... -DREADELF=... -DNM=... -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)


run(header ${READELF} -h -W ${LIBRARY})
if(NOT header MATCHES "Class: +${CLASS}\n")
    list(APPEND failures "class is not ${CLASS}")
endif()
if(NOT header MATCHES "Machine: +${MACHINE}\n")
    list(APPEND failures "machine is not ${MACHINE}")
endif()
if(NOT header MATCHES "Type: +DYN ")
    list(APPEND failures "not a shared object")
endif()

check_exports(${NM} -D --defined-only ${LIBRARY})

# The imports, exactly: the agent's own, and the weak ones of the C start-up files.
run(imports ${NM} -D --undefined-only ${LIBRARY})
symbol_names(strong "${imports}" "U")
symbol_names(weak "${imports}" "w|v")
check_list("imports" "${IMPORTS}" "${strong}")
check_list("weak imports" "${WEAK_IMPORTS}" "${weak}")

run(dynamic ${READELF} -d -W ${LIBRARY})
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
if(NOT needed STREQUAL "Shared library: [libc.so.6]")
    list(APPEND failures "needed libraries are not just libc.so.6: ${needed}")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
    list(APPEND failures "not linked with -z now")
endif()
if(dynamic MATCHES "TEXTREL")
    list(APPEND failures "has text relocations")
endif()

run(segments ${READELF} -l -W ${LIBRARY})
if(NOT segments MATCHES "GNU_RELRO")
    list(APPEND failures "no RELRO segment")
endif()
string(REGEX MATCH "GNU_STACK[^\n]*" stack "${segments}")
if(NOT stack MATCHES " RW  ")
    list(APPEND failures "stack is not non-executable: ${stack}")
endif()

report_failures()
list(JOIN strong " " strong)
message(STATUS "${LIBRARY}: ${CLASS} ${MACHINE}, exports ${EXPORTS} only, imports ${strong}, needs libc.so.6 only, RELRO, BIND_NOW, non-executable stack")
