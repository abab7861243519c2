# Checks the built Linux library: class, byte order and machine, its exports and imports
# (none that musl lacks, no glibc symbol version past GLIBC_FLOOR), the
# libraries it needs, its hardening (readelf, and checksec's report), and its
# debug information: the built library has it; the packed one (STRIPPED) has
# no symbol table or debug sections, and a .gnu_debuglink to the debug file
# beside it with the same build-id. Run as cmake -DLIBRARY=...
# -DCLASS=ELF32|ELF64 "-DDATA=little endian|big endian" -DMACHINE=<readelf's name> -DEXPORTS=... -DIMPORTS=...
# -DWEAK_IMPORTS=... -DREADELF=... -DNM=... -DCHECKSEC=... -DGLIBC_FLOOR=2.17
# -DCANARY=yes|no -DSTRIPPED=ON|OFF [-DOBJDUMP=... -DPAC=ON] -P. With PAC, the
# agent's code must sign its return addresses (paciasp, arm64 branch
# protection).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)


run(header ${READELF} -h -W ${LIBRARY})
if(NOT header MATCHES "Class: +${CLASS}\n")
    list(APPEND failures "class is not ${CLASS}")
endif()
if(NOT header MATCHES "Data: +2's complement, ${DATA}\n")
    list(APPEND failures "byte order is not ${DATA}")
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
# musl has every import but the _FORTIFY_SOURCE ones (__printf_chk, ...).
foreach(symbol IN LISTS strong weak)
    if(symbol MATCHES "^__.*_chk$" AND NOT symbol STREQUAL "__stack_chk_fail")
        list(APPEND failures "imports ${symbol}, which musl lacks")
    endif()
endforeach()

# The glibc floor: no symbol version newer than GLIBC_FLOOR.
run(versions ${READELF} -V -W ${LIBRARY})
string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" needed_versions "${versions}")
set(newest 0)
foreach(version IN LISTS needed_versions)
    string(REGEX REPLACE "Name: GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
        set(newest ${version})
    endif()
endforeach()
if(newest VERSION_GREATER GLIBC_FLOOR)
    list(APPEND failures "needs GLIBC_${newest}, newer than the floor GLIBC_${GLIBC_FLOOR}")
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

# Debug information, and the build-id that ties the library to its debug file.
run(sections ${READELF} -S -W ${LIBRARY})
run(notes ${READELF} -n ${LIBRARY})
string(REGEX MATCH "Build ID: ([0-9a-f]+)" _ "${notes}")
set(build_id "${CMAKE_MATCH_1}")
if(build_id STREQUAL "")
    list(APPEND failures "no GNU build-id")
endif()
if(STRIPPED)
    if(sections MATCHES "\\.symtab|\\.debug_")
        list(APPEND failures "not stripped: has a symbol table or debug sections")
    endif()
    if(NOT sections MATCHES "\\.gnu_debuglink")
        list(APPEND failures "no .gnu_debuglink")
    endif()
    cmake_path(GET LIBRARY PARENT_PATH dir)
    if(NOT EXISTS "${dir}/libtolvarin.so.debug")
        list(APPEND failures "no libtolvarin.so.debug beside it")
    else()
        run(debug_notes ${READELF} -n ${dir}/libtolvarin.so.debug)
        if(NOT debug_notes MATCHES "Build ID: ${build_id}")
            list(APPEND failures "libtolvarin.so.debug has another build-id")
        endif()
    endif()
    set(debug "stripped, debug file with build-id ${build_id}")
else()
    if(NOT sections MATCHES "\\.debug_info")
        list(APPEND failures "no debug information")
    endif()
    set(debug "debug information, build-id ${build_id}")
endif()

# The hardening, as a tool made for it reports it.
run(report ${CHECKSEC} --format=json --file=${LIBRARY})
foreach(fact "relro\":\"full" "canary\":\"${CANARY}" "nx\":\"yes" "rpath\":\"no" "runpath\":\"no")
    if(NOT report MATCHES "\"${fact}\"")
        list(APPEND failures "checksec does not report ${fact}: ${report}")
    endif()
endforeach()
if(STRIPPED AND NOT report MATCHES "\"symbols\":\"no\"")
    list(APPEND failures "checksec finds symbols: ${report}")
endif()
string(STRIP "${report}" report)
if(PAC)
    run(code ${OBJDUMP} -d ${LIBRARY})
    if(NOT code MATCHES "\tpaciasp")
        list(APPEND failures "no return address signing (paciasp): not built with branch protection")
    endif()
    string(APPEND report ", return addresses signed (paciasp)")
endif()

report_failures()
list(JOIN strong " " strong)
message(STATUS "${LIBRARY}: ${CLASS} ${DATA} ${MACHINE}, exports ${EXPORTS} only, imports ${strong}, needs libc.so.6 only, newest symbol version GLIBC_${newest}, RELRO, BIND_NOW, non-executable stack, ${debug}\n  checksec: ${report}")
