# Install and package. The delivered library is the built one stripped of its
# symbol table and debug information, keeping its GNU build-id (ELF) or
# LC_UUID (Mach-O); the debug information goes into a debug file beside it:
# an ELF debug file named by the library's .gnu_debuglink, or a dSYM bundle.
# A DLL has none in it from the start: its debug information is the PDB that
# its CodeView record names. One `cpack --preset <name>` makes two
# reproducible archives per platform (zip for Windows):
#   tolvarin-<version>-<platform>.tar.gz        lib/libtolvarin.so (or
#                                               bin/tolvarin.dll), the README
#                                               and docs/
#   tolvarin-<version>-<platform>-debug.tar.gz  the debug file (or PDB)
include(GNUInstallDirs)

set(_release ${CMAKE_BINARY_DIR}/release)
set(_built $<TARGET_FILE:tolvarin>)
if(TOLVARIN_OS STREQUAL "windows")
    # On 32-bit x86, clang adds DWARF call frames (.debug_frame) beside the
    # CodeView data, and lld keeps them: stripped, the CodeView record stays.
    find_program(TOLVARIN_OBJCOPY NAMES llvm-objcopy${TOLVARIN_LLVM_SUFFIX} llvm-objcopy REQUIRED)
    add_custom_command(TARGET tolvarin POST_BUILD
        COMMAND ${TOLVARIN_OBJCOPY} --strip-debug ${_built}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_release}
        COMMAND ${CMAKE_COMMAND} -E copy ${_built} ${CMAKE_BINARY_DIR}/tolvarin.pdb ${_release}
        COMMENT "Copying tolvarin.dll, with no debug sections, and tolvarin.pdb into release/"
        VERBATIM)
    set(TOLVARIN_DEBUG_FILES bin/tolvarin.pdb)
    install(FILES ${_release}/tolvarin.pdb DESTINATION bin COMPONENT debug)
elseif(TOLVARIN_OS STREQUAL "linux")
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "no objcopy for the target")
    endif()
    add_custom_command(TARGET tolvarin POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_release}
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${_built} ${_release}/libtolvarin.so.debug
        COMMAND ${CMAKE_COMMAND} -E chdir ${_release}
                ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=libtolvarin.so.debug ${_built} libtolvarin.so
        COMMENT "Stripping libtolvarin.so into release/, with its debug file"
        VERBATIM)
    set(TOLVARIN_DEBUG_FILES lib/libtolvarin.so.debug)
    install(FILES ${_release}/libtolvarin.so.debug DESTINATION lib COMPONENT debug)
else()
    find_program(TOLVARIN_DSYMUTIL NAMES dsymutil${TOLVARIN_LLVM_SUFFIX} dsymutil REQUIRED)
    find_program(TOLVARIN_STRIP NAMES llvm-strip${TOLVARIN_LLVM_SUFFIX} llvm-strip strip REQUIRED)
    # llvm-strip signs an arm64 slice ad hoc again; Apple's strip does not.
    set(_resign "")
    if(CMAKE_HOST_APPLE AND NOT TOLVARIN_STRIP MATCHES "llvm-strip")
        set(_resign COMMAND codesign --force --sign - ${_release}/libtolvarin.so)
    endif()
    # dsymutil joins a universal file's slices with "lipo": the one the
    # toolchain file provides (TOLVARIN_LIPO_DIR) where it is needed.
    set(_lipo_path "")
    if(TOLVARIN_LIPO_DIR)
        set(_lipo_path ${CMAKE_COMMAND} -E env --modify PATH=path_list_prepend:${TOLVARIN_LIPO_DIR})
    endif()
    add_custom_command(TARGET tolvarin POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_release}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${_release}/libtolvarin.so.dSYM
        COMMAND ${_lipo_path} ${TOLVARIN_DSYMUTIL} -oso-prepend-path=${CMAKE_BINARY_DIR} ${_built}
                -o ${_release}/libtolvarin.so.dSYM
        COMMAND ${TOLVARIN_STRIP} -S -x ${_built} -o ${_release}/libtolvarin.so
        ${_resign}
        COMMENT "Stripping libtolvarin.so into release/, with its dSYM bundle"
        VERBATIM)
    set(TOLVARIN_DEBUG_FILES
        lib/libtolvarin.so.dSYM/Contents/Info.plist
        lib/libtolvarin.so.dSYM/Contents/Resources/DWARF/libtolvarin.so)
    install(DIRECTORY ${_release}/libtolvarin.so.dSYM DESTINATION lib COMPONENT debug)
endif()
install(PROGRAMS ${_release}/${TOLVARIN_LIBRARY_NAME} DESTINATION ${TOLVARIN_LIBRARY_DIR} COMPONENT runtime)
# The README with the pages it links to, so that its links resolve unpacked.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
# The pages with the files they link to: the report's schema, a picture.
file(GLOB TOLVARIN_DOC_PAGES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
     ${PROJECT_SOURCE_DIR}/docs/*.json ${PROJECT_SOURCE_DIR}/docs/*.png)
foreach(_page IN LISTS TOLVARIN_DOC_PAGES)
    install(FILES ${_page} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT runtime)
endforeach()

set(TOLVARIN_PACKAGE_NAME "tolvarin-${PROJECT_VERSION}-${TOLVARIN_PLATFORM}")
if(TOLVARIN_ARCHIVE STREQUAL "zip")
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_FILE_NAME "${TOLVARIN_PACKAGE_NAME}")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL runtime debug)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME "${TOLVARIN_PACKAGE_NAME}")
set(CPACK_ARCHIVE_DEBUG_FILE_NAME "${TOLVARIN_PACKAGE_NAME}-debug")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Each archive made again from its files in a fixed order, with fixed owner,
# modes and time stamps (SOURCE_DATE_EPOCH, else the commit's time).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_archive.cmake)
set(CPACK_TOLVARIN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)

# Where the package test leaves the library it unpacked, for the tests that
# run on the packed library too.
set(TOLVARIN_PACKAGED_LIBRARY ${CMAKE_BINARY_DIR}/package-check/unpacked/${TOLVARIN_PACKAGE_NAME}/${TOLVARIN_LIBRARY_DIR}/${TOLVARIN_LIBRARY_NAME})
