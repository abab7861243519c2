# Checks the built Linux library: class and machine, the one export, the
# libraries it needs and its hardening. Run as cmake -DLIBRARY=... -DBITS=4|8 -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

find_program(READELF NAMES readelf llvm-readelf REQUIRED)
find_program(NM NAMES nm llvm-nm REQUIRED)

run(header ${READELF} -h -W ${LIBRARY})
if(BITS EQUAL 8)
    set(class ELF64)
    set(machine "Advanced Micro Devices X86-64")
else()
    set(class ELF32)
    set(machine "Intel 80386")
endif()
if(NOT header MATCHES "Class: +${class}\n")
    list(APPEND failures "class is not ${class}")
endif()
if(NOT header MATCHES "Machine: +${machine}\n")
    list(APPEND failures "machine is not ${machine}")
endif()
if(NOT header MATCHES "Type: +DYN ")
    list(APPEND failures "not a shared object")
endif()

check_exports(Agent_OnLoad ${NM} -D --defined-only ${LIBRARY})

# Strong imports only: the weak ones come with the C start-up files.
run(imports ${NM} -D --undefined-only ${LIBRARY})
string(REGEX MATCHALL " U [^\n]+" strong "${imports}")
if(strong MATCHES "_Z|__cxa_|__gxx_|_Unwind_")
    list(APPEND failures "imports C++ runtime symbols: ${strong}")
endif()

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
message(STATUS "${LIBRARY}: ${class} ${machine}, exports Agent_OnLoad only, needs libc.so.6 only, RELRO, BIND_NOW, non-executable stack")
