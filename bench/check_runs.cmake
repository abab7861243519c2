# One round of the start-up benchmark: it must exit 0 and print its report.
# Run as cmake -DJAVA=... -DBUILD=... -DSCRIPT=... -P.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env JAVA=${JAVA} sh ${SCRIPT} ${BUILD} 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the benchmark exited with ${rc}")
endif()
if(NOT out MATCHES "agent/bare +time [0-9.]+ +memory [0-9.]+\n  agent/javaagent +time [0-9.]+ +memory [0-9.]+\n$")
    message(FATAL_ERROR "the benchmark printed no report")
endif()
