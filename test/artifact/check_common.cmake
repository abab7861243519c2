# Helpers of the artifact checks (cmake -P scripts). Every check is given the
# platform's facts: EXPORTS, IMPORTS and WEAK_IMPORTS, the exact symbol lists,
# each with its names separated by commas.
foreach(_list EXPORTS IMPORTS WEAK_IMPORTS)
    string(REPLACE "," ";" ${_list} "${${_list}}")
endforeach()

# run(OUT COMMAND...): the command's standard output; a failing command ends the
# check with all it printed.
function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${text}${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# check_list(WHAT EXPECTED ACTUAL): the two lists must hold the same names.
function(check_list what expected actual)
    list(SORT expected)
    list(SORT actual)
    if(NOT expected STREQUAL actual)
        list(JOIN actual " " actual)
        list(JOIN expected " " expected)
        list(APPEND failures "${what} are '${actual}', not '${expected}'")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

# symbol_names(OUT NM-OUTPUT [CLASSES]): the names in nm's output, without ELF
# version suffixes; with CLASSES (a regular expression, e.g. "U"), only the
# lines whose symbol class matches.
function(symbol_names out text)
    set(classes "${ARGN}")
    string(REPLACE "\n" ";" lines "${text}")
    set(names "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^ *([0-9a-f]+ +)?([A-Za-z]) +([^ @]+)")
            set(class "${CMAKE_MATCH_2}")
            set(name "${CMAKE_MATCH_3}")
            if(classes STREQUAL "" OR class MATCHES "^(${classes})$")
                list(APPEND names "${name}")
            endif()
        elseif(line MATCHES "^ *([^ @]+)(@.*)?$")  # nm -u lists bare names
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# check_exports(NM-COMMAND...): the defined global symbols that the nm command
# lists must be EXPORTS exactly.
function(check_exports)
    run(text ${ARGN})
    symbol_names(exports "${text}")
    check_list("exports" "${EXPORTS}" "${exports}")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Ends the check with every failure collected in the list `failures`.
macro(report_failures)
    if(failures)
        list(JOIN failures "\n  " _text)
        message(FATAL_ERROR "${LIBRARY}:\n  ${_text}")
    endif()
endmacro()

set(failures "")
