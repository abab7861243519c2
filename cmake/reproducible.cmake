# What the reproducible packing scripts share (cmake -P and CPack scripts).

# tolvarin_source_date(SOURCE WHAT): every time stamp is SOURCE_DATE_EPOCH,
# else the time of SOURCE's last commit (set in the environment, where
# string(TIMESTAMP) reads it); sets `stamp` to it in touch -t form. WHAT
# names the time stamps in the message of a folder that is no checkout.
macro(tolvarin_source_date source what)
    if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        execute_process(COMMAND git -C ${source} log -1 --format=%ct
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT _rc EQUAL 0 OR NOT _epoch MATCHES "^[0-9]+$")
            message(FATAL_ERROR "Not a git checkout: set SOURCE_DATE_EPOCH for ${what}")
        endif()
        set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
    endif()
    string(TIMESTAMP stamp "%Y%m%d%H%M.%S" UTC)
endmacro()

# tolvarin_zip(FOLDER ENTRIES OUTPUT STAMP): OUTPUT made anew from FOLDER's
# ENTRIES (relative paths, files only), in that order, every file dated
# STAMP, by Info-ZIP's zip with no extra fields (-X, which would hold access
# and change times) and no folder entries (-D), its DOS times in UTC.
function(tolvarin_zip folder entries output stamp)
    list(JOIN entries "\n" list)
    file(WRITE ${folder}.list "${list}\n")
    execute_process(COMMAND env TZ=UTC0 find ${folder} -exec touch -h -t ${stamp} {} + COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${output})
    cmake_path(GET output PARENT_PATH parent)
    file(MAKE_DIRECTORY ${parent})
    execute_process(COMMAND env TZ=UTC0 zip -X -D -q -9 ${output} -@ INPUT_FILE ${folder}.list
                    WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${folder}.list)
endfunction()
