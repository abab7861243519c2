# One short round of a benchmark: it must exit 0 and end with its report.
# Run as cmake -DJAVA=... -DCOMMAND=<command;args> -DREPORT=<regular expression> -P.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env JAVA=${JAVA} ${COMMAND}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the benchmark exited with ${rc}")
endif()
if(NOT out MATCHES "${REPORT}")
    message(FATAL_ERROR "the benchmark printed no report")
endif()
