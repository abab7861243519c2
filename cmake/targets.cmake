# tolvarin_target_row(SYSTEM PROCESSOR PREFIX): the row of the table of
# targets (cmake/targets.txt) for SYSTEM (linux, windows, macos) and
# PROCESSOR (the table's name), as PREFIX_TARGET, PREFIX_TRIPLE,
# PREFIX_DEBIAN, PREFIX_EMULATOR, PREFIX_FILE, PREFIX_MUSL, PREFIX_HARDENING
# and PREFIX_GLIBC in the caller's scope; "-" is empty, the emulator and the
# flags are lists of words, the file a list of its comma-separated parts.
# PREFIX_TARGET is empty when there is no such row.
#
# tolvarin_toolchain_target(SYSTEM NAME): in a toolchain file, the row of
# SYSTEM for the preset's TOLVARIN_PROCESSOR, as _target_* (a fatal error
# without one), and CMAKE_SYSTEM_NAME set to NAME.
#
# tolvarin_processor(NAME OUT): the table's name for CMake's name of a
# processor.
set(TOLVARIN_TARGETS ${CMAKE_CURRENT_LIST_DIR}/targets.txt)

function(tolvarin_target_row system processor prefix)
    set(_table ${TOLVARIN_TARGETS})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_table})
    file(STRINGS ${_table} _rows REGEX "^${system}-")
    set(_columns TARGET PROCESSOR TRIPLE DEBIAN EMULATOR FILE MUSL HARDENING GLIBC)
    foreach(_row IN LISTS _rows)
        string(REGEX REPLACE "[ \t]*\\|[ \t]*" ";" _cells "${_row}")
        list(GET _cells 1 _processor)
        if(NOT _processor STREQUAL processor)
            continue()
        endif()
        foreach(_column IN LISTS _columns)
            list(POP_FRONT _cells _cell)
            string(STRIP "${_cell}" _cell)
            if(_cell STREQUAL "-")
                set(_cell "")
            elseif(_column MATCHES "^(EMULATOR|HARDENING)$")
                separate_arguments(_cell UNIX_COMMAND "${_cell}")
            elseif(_column STREQUAL "FILE")
                string(REGEX REPLACE ", *" ";" _cell "${_cell}")
            endif()
            set(${prefix}_${_column} "${_cell}" PARENT_SCOPE)
        endforeach()
        return()
    endforeach()
    set(${prefix}_TARGET "" PARENT_SCOPE)
endfunction()

macro(tolvarin_toolchain_target system name)
    tolvarin_target_row(${system} "${TOLVARIN_PROCESSOR}" _target)
    if(NOT _target_TARGET)
        message(FATAL_ERROR "no ${name} target for '${TOLVARIN_PROCESSOR}' in ${TOLVARIN_TARGETS}")
    endif()
    set(CMAKE_SYSTEM_NAME ${name})
endmacro()

function(tolvarin_processor name out)
    string(TOLOWER "${name}" _name)
    if(_name STREQUAL "amd64")
        set(_name x86_64)
    elseif(_name MATCHES "^i[3-5]86$")
        set(_name i686)
    elseif(_name STREQUAL "arm64")
        set(_name aarch64)
    elseif(_name MATCHES "^arm")
        set(_name armv7l)
    endif()
    set(${out} ${_name} PARENT_SCOPE)
endfunction()
