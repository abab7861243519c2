# Helpers of the artifact checks (cmake -P scripts).

# run(OUT COMMAND...): the command's standard output; a failing command ends the
# check with all it printed.
function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${text}${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# check_exports(SYMBOL NM-COMMAND...): the defined global symbols that the nm
# command lists must be SYMBOL alone.
function(check_exports symbol)
    run(exports ${ARGN})
    string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" exports "${exports}")
    string(STRIP "${exports}" exports)
    if(NOT exports STREQUAL symbol)
        list(APPEND failures "exports are not just ${symbol}: ${exports}")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

# Ends the check with every failure collected in the list `failures`.
macro(report_failures)
    if(failures)
        list(JOIN failures "\n  " _text)
        message(FATAL_ERROR "${LIBRARY}:\n  ${_text}")
    endif()
endmacro()

set(failures "")
