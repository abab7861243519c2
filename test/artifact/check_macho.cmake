# Checks the built macOS library, slice by slice: for each CPU type of CPUS
# (X86_64, ARM64; two for a universal file) a Mach-O 64-bit dylib whose
# install name is libtolvarin.so, that loads libSystem only, and exports and
# imports exactly EXPORTS and IMPORTS. With SIGNATURE_CHECK (a command), also
# proves the arm64 slices' code signature valid. Run as cmake -DLIBRARY=...
# -DOBJDUMP=... -DNM=... -DCPUS=... -DEXPORTS=... -DIMPORTS=...
# [-DSIGNATURE_CHECK=...] -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

string(REPLACE "," ";" CPUS "${CPUS}")
string(REPLACE "," ";" SIGNATURE_CHECK "${SIGNATURE_CHECK}")
list(LENGTH CPUS slices)
set(reports "")
foreach(cpu IN LISTS CPUS)
    # The tools' name of the slice, for a universal file.
    string(TOLOWER "${cpu}" arch)
    set(select "")
    if(slices GREATER 1)
        set(select --arch=${arch})
        run(fat ${OBJDUMP} --macho --universal-headers ${LIBRARY})
        string(REGEX MATCHALL "architecture [a-z0-9_]+" archs "${fat}")
        list(LENGTH archs count)
        if(NOT count EQUAL slices)
            list(APPEND failures "holds ${count} slices, not ${slices}")
        endif()
    endif()
    run(headers ${OBJDUMP} --macho --private-headers ${select} ${LIBRARY})
    if(NOT headers MATCHES "MH_MAGIC_64 +${cpu} +[A-Z_0-9]+ +0x[0-9a-f]+ +DYLIB ")
        list(APPEND failures "${arch}: not a Mach-O 64-bit ${cpu} dynamic library")
    endif()
    string(REGEX MATCH "cmd LC_ID_DYLIB\n[^\n]*\n *name ([^\n]*) \\(offset" _ "${headers}")
    if(NOT CMAKE_MATCH_1 STREQUAL "libtolvarin.so")
        list(APPEND failures "${arch}: install name is '${CMAKE_MATCH_1}', not libtolvarin.so")
    endif()
    string(REGEX MATCHALL "cmd LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB\n[^\n]*\n *name [^\n]*" loads "${headers}")
    string(REGEX REPLACE "cmd [A-Z_]+\n[^\n]*\n *name ([^\n]*) \\(offset [0-9]+\\)" "\\1" loads "${loads}")
    if(NOT loads STREQUAL "/usr/lib/libSystem.B.dylib")
        list(APPEND failures "${arch}: loads '${loads}', not just /usr/lib/libSystem.B.dylib")
    endif()

    check_exports(${NM} -g --defined-only ${select} ${LIBRARY})
    run(imports ${NM} -u ${select} ${LIBRARY})
    symbol_names(imports "${imports}")
    check_list("${arch}: imports" "${IMPORTS}" "${imports}")
    list(JOIN imports " " imports)
    list(APPEND reports "${arch}: install name libtolvarin.so, loads /usr/lib/libSystem.B.dylib only, exports ${EXPORTS} only, imports ${imports}")
endforeach()

if(SIGNATURE_CHECK)
    execute_process(COMMAND ${SIGNATURE_CHECK} ${LIBRARY} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0)
        string(STRIP "${out}" out)
        list(APPEND reports "${out}")
    else()
        list(APPEND failures "code signature: ${out}${err}")
    endif()
endif()

report_failures()
list(JOIN reports "\n  " reports)
message(STATUS "${LIBRARY}: Mach-O 64-bit dylib, slices ${CPUS}\n  ${reports}")
