# Helpers of the artifact checks (cmake -P scripts).

# run(OUT COMMAND...): the command's standard output; a failing command ends the check.
function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed: ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Ends the check with every failure collected in the list `failures`.
macro(report_failures)
    if(failures)
        list(JOIN failures "\n  " _text)
        message(FATAL_ERROR "${LIBRARY}:\n  ${_text}")
    endif()
endmacro()

set(failures "")
