# The debug file turns an address inside Agent_OnLoad of the stripped,
# packed library back into the function and its line of tolvarin.cpp, and
# without the debug file no line is known. Run as cmake -DLIBRARY=<packed
# library> -DNM=... -DSYMBOLIZER=... -DSOURCE=<tolvarin.cpp> -DSYMBOL=...
# [-DARCH=<slice of a universal file>] -DELF=ON|OFF [-DPE=ON -DREADOBJ=...]
# -DSCRATCH=<folder> -P. A DLL's debug file is its PDB, and its addresses
# are the image base plus the export's RVA.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

set(object ${LIBRARY})
set(select "")
if(ARCH)
    set(object ${LIBRARY}:${ARCH})
    set(select --arch=${ARCH})
endif()

# Agent_OnLoad's lines in the source: from its signature to the file's last brace.
file(STRINGS ${SOURCE} lines)
set(number 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "Agent_OnLoad\\(")
        set(first ${number})
    elseif(line STREQUAL "}")
        set(last ${number})
    endif()
endforeach()

# An address inside the function: its exported address plus 48.
if(PE)
    run(headers ${READOBJ} --file-headers --coff-exports ${LIBRARY})
    if(NOT headers MATCHES "ImageBase: (0x[0-9A-F]+)")
        message(FATAL_ERROR "${LIBRARY}: no image base")
    endif()
    set(base ${CMAKE_MATCH_1})
    if(NOT headers MATCHES "Name: ${SYMBOL}\n +RVA: (0x[0-9A-F]+)")
        message(FATAL_ERROR "${LIBRARY}: no ${SYMBOL}:\n${headers}")
    endif()
    math(EXPR address "${base} + ${CMAKE_MATCH_1} + 48" OUTPUT_FORMAT HEXADECIMAL)
else()
    set(dynamic "")
    if(ELF)
        set(dynamic -D)  # a stripped ELF library lists its exports in .dynsym alone
    endif()
    run(symbols ${NM} --defined-only ${dynamic} ${select} ${LIBRARY})
    if(NOT symbols MATCHES "([0-9a-f]+) T ${SYMBOL}\n")
        message(FATAL_ERROR "${LIBRARY}: no ${SYMBOL}:\n${symbols}")
    endif()
    math(EXPR address "0x${CMAKE_MATCH_1} + 48" OUTPUT_FORMAT HEXADECIMAL)
endif()

# The outermost frame: code inlined there (from jni.h) is listed before it.
# (A PDB's file names are Windows paths, which --basenames leaves whole.)
run(resolved ${SYMBOLIZER} --basenames --obj=${object} ${address})
if(NOT resolved MATCHES "(^|\n)Agent_OnLoad\n([^\n]*[\\])?tolvarin\\.cpp:([0-9]+):[0-9]+\n\n?$")
    message(FATAL_ERROR "${object} ${address} resolves to '${resolved}', not Agent_OnLoad in tolvarin.cpp")
endif()
set(at ${CMAKE_MATCH_3})
if(at LESS first OR at GREATER last)
    message(FATAL_ERROR "${address} resolves to tolvarin.cpp:${at}, outside Agent_OnLoad (lines ${first} to ${last})")
endif()

# The control: the library alone, without its debug file, knows no line.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(COPY ${LIBRARY} DESTINATION ${SCRATCH})
cmake_path(GET LIBRARY FILENAME name)
set(alone ${SCRATCH}/${name})
if(ARCH)
    set(alone ${alone}:${ARCH})
endif()
run(bare ${SYMBOLIZER} --basenames --obj=${alone} ${address})
if(bare MATCHES "tolvarin\\.cpp:[1-9]")
    message(FATAL_ERROR "without its debug file the library still resolves ${address}: ${bare}")
endif()
string(REPLACE "\n" " " resolved "${resolved}")
string(REPLACE "\n" " " bare "${bare}")
message(STATUS "${object} ${address}: ${resolved}(lines ${first}-${last}); without the debug file: ${bare}")
