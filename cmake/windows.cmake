# The Windows build of the agent: tolvarin.dll, with its PDB tolvarin.pdb.
#
# - It links the Universal CRT (api-ms-win-crt-*.dll), as a Windows VM does,
#   so that its lines share the VM's stdout buffer, and KERNEL32 for the
#   stack guard's seed; nothing of MinGW's libraries or start-up code. The
#   import libraries come from the listed .def files in windows/lib (llvm-
#   dlltool), so every import is named there, for every processor alike
#   (Debian has MinGW import libraries for x86 and x86-64 only).
# - windows/crt.c is the entry point: it seeds the stack protector's guard
#   before the VM can call Agent_OnLoad, and adds no TLS callbacks and no
#   static constructors.
# - Reproducible from any checkout: the time stamp is fixed (0), and clang
#   writes the compile command into the CodeView data (its PDB's GUID is a
#   hash of them), so every compile and link runs with the source and build
#   folders' paths made relative (cmake/relative_paths.sh); the DLL names its
#   PDB by file name alone, and the PDB names the sources under a fixed
#   C:/tolvarin.
#
# tolvarin_windows_library(TARGET): links TARGET (a SHARED library of the
# project, the agent or a test fixture) as a DLL in that way.

find_program(TOLVARIN_DLLTOOL NAMES llvm-dlltool${TOLVARIN_LLVM_SUFFIX} llvm-dlltool REQUIRED)

# The import libraries, one per .def. On 32-bit x86 the .def's __stdcall
# names keep their @N and dlltool's --kill-at drops it from the DLL's names;
# elsewhere there is no @N.
set(_import_libraries "")
set(_windows_lib ${PROJECT_SOURCE_DIR}/windows/lib)
file(GLOB _defs CONFIGURE_DEPENDS ${_windows_lib}/*.def)
foreach(_def IN LISTS _defs)
    cmake_path(GET _def STEM _name)
    file(READ ${_def} _text)
    set(_kill_at --kill-at)
    if(NOT TOLVARIN_DLLTOOL_MACHINE STREQUAL "i386")
        string(REGEX REPLACE "@[0-9]+" "" _text "${_text}")
        set(_kill_at "")
    endif()
    set(_out ${CMAKE_BINARY_DIR}/windows/lib)
    file(CONFIGURE OUTPUT ${_out}/${_name}.def CONTENT "${_text}" @ONLY)
    add_custom_command(OUTPUT ${_out}/lib${_name}.a
        COMMAND ${TOLVARIN_DLLTOOL} -m ${TOLVARIN_DLLTOOL_MACHINE} ${_kill_at} -d ${_name}.def -l lib${_name}.a
        WORKING_DIRECTORY ${_out}
        DEPENDS ${_out}/${_name}.def
        COMMENT "Import library lib${_name}.a" VERBATIM)
    list(APPEND _import_libraries ${_out}/lib${_name}.a)
endforeach()
add_custom_target(tolvarin_import_libraries DEPENDS ${_import_libraries})

# Commands run with the folders' paths made relative.
set(_relative sh ${PROJECT_SOURCE_DIR}/cmake/relative_paths.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
list(JOIN _relative " " _relative)
cmake_path(RELATIVE_PATH CMAKE_BINARY_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _build_in_source)

# The start-up file, without the stack protector: it runs before the guard
# is set.
add_library(tolvarin_crt STATIC ${PROJECT_SOURCE_DIR}/windows/crt.c)
target_compile_options(tolvarin_crt PRIVATE -Wall -Wextra -Wpedantic -Wconversion -fno-stack-protector
                       ${TOLVARIN_DEBUG_FLAGS})
set_target_properties(tolvarin_crt PROPERTIES COMPILE_WARNING_AS_ERROR ON RULE_LAUNCH_COMPILE "${_relative}")

function(tolvarin_windows_library target)
    get_target_property(_name ${target} OUTPUT_NAME)
    if(NOT _name)
        set(_name ${target})
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll"
        RULE_LAUNCH_COMPILE "${_relative}" RULE_LAUNCH_LINK "${_relative}")
    target_link_libraries(${target} PRIVATE tolvarin_crt ${_import_libraries})
    add_dependencies(${target} tolvarin_import_libraries)
    list(TRANSFORM TOLVARIN_PE_LINK_OPTIONS PREPEND "LINKER:" OUTPUT_VARIABLE _options)
    target_link_options(${target} PRIVATE ${_options}
        "LINKER:--no-insert-timestamp"
        "LINKER:--pdb=${_name}.pdb"
        "LINKER:--Xlink=-pdbaltpath:%_PDB%"
        "LINKER:--Xlink=-pdbsourcepath:C:/tolvarin/${_build_in_source}")
endfunction()

tolvarin_windows_library(tolvarin)
