# What runs on this host, for the target that cmake/platform.cmake describes:
# the VMs (from the table of VMs, cmake/vms.txt), how built programs and VMs
# run here, and which rooms of test/ the build adds. Included at the end of
# cmake/platform.cmake. Sets:
#
#   TOLVARIN_VM_ROOT            the root whose usr/lib/jvm holds the VMs of the
#                               target: empty for the host's own /usr/lib/jvm,
#                               else a private root of that processor's Debian
#                               packages (scripts/vm-root.sh, made by the set-up
#                               under TOLVARIN_VM_ROOTS)
#   TOLVARIN_REQUIRED_VMS       VMs under the root's /usr/lib/jvm (home/variant)
#                               that the real-JVM tests must run on under CI=true
#   TOLVARIN_NATIVE_VM_ROOTS    private roots of later Debian releases' JREs for
#                               the host's own processor, whose bin/java-<N>
#                               run natively (scripts/vm-root.sh); every VM
#                               of Java 17 or later there is required too
#   TOLVARIN_FOREIGN_VM_ROOTS   private roots of later Debian releases' JREs for
#                               a foreign processor, each run under the
#                               emulator with that root as its -L; required
#   TOLVARIN_RUN                how built programs run here: native, emulator
#                               (TOLVARIN_EMULATOR; the VMs under
#                               TOLVARIN_VM_EMULATOR), loader (an x86-64 Mach-O
#                               library through the test kit's loader, on an
#                               x86-64 Linux host), wine (TOLVARIN_EMULATOR, a
#                               Windows x86 or x86-64 program), none
#   TOLVARIN_HOST_TARGET        the target is this machine's own system and
#                               processor, so the build JDK's java and jlink
#                               serve it
#   TOLVARIN_WRAPPER            the build makes the wrapping tool's jars
#   TOLVARIN_TEST_FAKE_VM, TOLVARIN_TEST_JVMS, TOLVARIN_TEST_ARTIFACT,
#   TOLVARIN_TEST_LINT          which rooms of test/ this build adds
#   TOLVARIN_MUSL_TRIPLE        where musl's files for the target live
#                               (/usr/lib/<triple>): the fake-VM scenarios
#                               also run from a musl program; empty if not
#   TOLVARIN_HOST_TESTS         test programs come from a nested build for
#                               this machine (test/host): a macOS or Windows
#                               cross build
#   TOLVARIN_CHECK_SIGNATURE    the artifact check proves the arm64 slices'
#                               code signature valid

# The host's processor, by the table's name (x86_64, ...).
tolvarin_processor("${CMAKE_HOST_SYSTEM_PROCESSOR}" _host_processor)
tolvarin_target_row(linux "${_host_processor}" _host)
string(REGEX REPLACE "^linux-" "" _host_arch "${_host_TARGET}")
set(_host_os linux)
if(CMAKE_HOST_APPLE)
    set(_host_os macos)
endif()
# The table's emulator column says how the target's programs run on an
# x86-64 Linux host; natively here: the host's own target, and on an x86-64
# Linux host those the table says run natively (32-bit x86).
set(_x86_64_linux OFF)
if(_host_os STREQUAL "linux" AND _host_arch STREQUAL "x86_64")
    set(_x86_64_linux ON)
endif()
set(_native OFF)
if(TOLVARIN_OS STREQUAL _host_os AND TOLVARIN_ARCH STREQUAL _host_arch OR
   TOLVARIN_OS STREQUAL "linux" AND _x86_64_linux AND TOLVARIN_TARGET_EMULATOR STREQUAL "native")
    set(_native ON)
endif()

set(TOLVARIN_VM_ROOTS "/opt/tolvarin/vm-roots" CACHE PATH
    "Where the set-up makes the private roots of Debian's JREs (cmake/vms.txt)")
# A Linux build's VMs; no VM of /usr/lib/jvm loads a Mach-O or PE library.
set(TOLVARIN_REQUIRED_VMS "")
set(TOLVARIN_NATIVE_VM_ROOTS "")
set(TOLVARIN_FOREIGN_VM_ROOTS "")
set(TOLVARIN_VM_ROOT "")
if(TOLVARIN_OS STREQUAL "linux")
    # The VMs of this processor, from the table of VMs (cmake/vms.txt): the
    # host's own under /usr/lib/jvm and Debian 12's of another processor in
    # its root (TOLVARIN_VM_ROOT), each required; a later suite's in a root
    # of its own, run natively or under the emulator.
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/vms.txt _vm_rows REGEX "^[0-9]")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vms.txt)
    foreach(_row IN LISTS _vm_rows)
        string(REGEX REPLACE "[ \t]+" ";" _row "${_row}")
        list(GET _row 0 _release)
        list(GET _row 1 _processor)
        list(GET _row 2 _variant)
        list(GET _row 3 _suite)
        if(NOT _processor STREQUAL TOLVARIN_ARCH)
            continue()
        endif()
        if(_suite MATCHES "^(host|bookworm)$")
            list(APPEND TOLVARIN_REQUIRED_VMS "java-${_release}-openjdk-${TOLVARIN_DEBIAN_ARCH}/${_variant}")
            if(_suite STREQUAL "bookworm")
                set(TOLVARIN_VM_ROOT ${TOLVARIN_VM_ROOTS}/${TOLVARIN_DEBIAN_ARCH})
            endif()
        elseif(_native)
            list(APPEND TOLVARIN_NATIVE_VM_ROOTS ${TOLVARIN_VM_ROOTS}/${_suite}-${TOLVARIN_DEBIAN_ARCH})
        else()
            list(APPEND TOLVARIN_FOREIGN_VM_ROOTS ${TOLVARIN_VM_ROOTS}/${_suite}-${TOLVARIN_DEBIAN_ARCH})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES TOLVARIN_NATIVE_VM_ROOTS)
    list(REMOVE_DUPLICATES TOLVARIN_FOREIGN_VM_ROOTS)
    # The older JDKs that Maven builds with (the table's `jdk` rows), of a
    # root of this processor's run natively: their homes.
    set(TOLVARIN_OLDER_JDKS "")
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/vms.txt _jdk_rows REGEX "^jdk[ \t]")
    foreach(_row IN LISTS _jdk_rows)
        string(REGEX REPLACE "[ \t]+" ";" _row "${_row}")
        list(GET _row 1 _release)
        list(GET _row 2 _processor)
        list(GET _row 3 _suite)
        if(_processor STREQUAL TOLVARIN_ARCH AND _native)
            list(APPEND TOLVARIN_OLDER_JDKS
                 ${TOLVARIN_VM_ROOTS}/${_suite}-${TOLVARIN_DEBIAN_ARCH}-jdk/usr/lib/jvm/java-${_release}-openjdk-${TOLVARIN_DEBIAN_ARCH})
        endif()
    endforeach()
endif()

# How programs built for the target run on this machine. A 64-bit x86 host
# runs 32-bit x86 programs; a Mach-O x86-64 library runs on a Linux x86-64
# host through the test kit's loader; a Linux program of another processor
# runs under qemu-user (the toolchain file names it), the VMs of a private
# root with that root as qemu's -L.
set(TOLVARIN_EMULATOR "")
set(TOLVARIN_VM_EMULATOR "")
set(TOLVARIN_HOST_TARGET OFF)
if(TOLVARIN_OS STREQUAL _host_os AND TOLVARIN_ARCH STREQUAL _host_arch)
    set(TOLVARIN_HOST_TARGET ON)
endif()
if(_native)
    set(TOLVARIN_RUN native)
elseif(_x86_64_linux AND TOLVARIN_TARGET_EMULATOR STREQUAL "loader")
    set(TOLVARIN_RUN loader)
elseif(_x86_64_linux AND TOLVARIN_OS STREQUAL "windows" AND TOLVARIN_TARGET_EMULATOR)
    # Debian's Wine (wine64, wine32:i386) runs Windows console programs.
    set(TOLVARIN_RUN wine)
    set(TOLVARIN_EMULATOR ${TOLVARIN_TARGET_EMULATOR})
elseif(TOLVARIN_OS STREQUAL "linux" AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(TOLVARIN_RUN emulator)
    set(TOLVARIN_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(TOLVARIN_VM_EMULATOR ${TOLVARIN_EMULATOR})
    if(TOLVARIN_VM_ROOT)
        list(GET TOLVARIN_EMULATOR 0 _qemu)
        set(TOLVARIN_VM_EMULATOR ${_qemu} -L ${TOLVARIN_VM_ROOT})
    endif()
else()
    set(TOLVARIN_RUN none)
endif()

# The rooms of test/. Java VMs run on Linux builds that run here and have VMs
# of their processor, except the sanitized one, which is no deliverable and
# has only the fake VM.
set(TOLVARIN_TEST_FAKE_VM OFF)
set(TOLVARIN_TEST_JVMS OFF)
set(TOLVARIN_TEST_ARTIFACT OFF)
set(TOLVARIN_TEST_LINT OFF)
if(TOLVARIN_TESTS)
    if(NOT TOLVARIN_RUN STREQUAL "none")
        set(TOLVARIN_TEST_FAKE_VM ON)
    endif()
    if(TOLVARIN_OS STREQUAL "linux" AND TOLVARIN_RUN MATCHES "^(native|emulator)$"
       AND (TOLVARIN_REQUIRED_VMS OR TOLVARIN_NATIVE_VM_ROOTS OR TOLVARIN_FOREIGN_VM_ROOTS)
       AND NOT TOLVARIN_SANITIZE)
        set(TOLVARIN_TEST_JVMS ON)
    endif()
    if(NOT TOLVARIN_SANITIZE)
        set(TOLVARIN_TEST_ARTIFACT ON)
    endif()
    set(TOLVARIN_TEST_LINT ${TOLVARIN_LINT})
endif()
# The wrapping tool (wrapper/), one jar for every VM: made by every Linux
# build but the sanitized one, with the tests or without them.
set(TOLVARIN_WRAPPER OFF)
if(TOLVARIN_OS STREQUAL "linux" AND NOT TOLVARIN_SANITIZE)
    set(TOLVARIN_WRAPPER ON)
endif()
# musl (Alpine and the container images built on it) where Debian has it
# (the table's musl column).
set(TOLVARIN_MUSL_TRIPLE "")
if(TOLVARIN_TEST_FAKE_VM AND TOLVARIN_OS STREQUAL "linux" AND NOT TOLVARIN_SANITIZE)
    set(TOLVARIN_MUSL_TRIPLE "${_target_MUSL}")
endif()
set(TOLVARIN_HOST_TESTS OFF)
if(TOLVARIN_TESTS AND (TOLVARIN_OS STREQUAL "macos" AND NOT CMAKE_HOST_APPLE OR TOLVARIN_OS STREQUAL "windows"))
    set(TOLVARIN_HOST_TESTS ON)
endif()
set(TOLVARIN_CHECK_SIGNATURE OFF)
if("ARM64" IN_LIST TOLVARIN_MACHO_CPUS)
    set(TOLVARIN_CHECK_SIGNATURE ON)
endif()

if(TOLVARIN_OS STREQUAL "linux")
    set(_file "ELF ${TOLVARIN_ELF_CLASS} ${TOLVARIN_ELF_MACHINE_NAME} (${TOLVARIN_ELF_MACHINE}) ${TOLVARIN_ELF_DATA}")
elseif(TOLVARIN_OS STREQUAL "windows")
    set(_file "PE ${TOLVARIN_PE_MACHINE} ${TOLVARIN_LIBRARY_NAME}, from ${TOLVARIN_IMPORT_DLLS}")
else()
    set(_file "Mach-O ${TOLVARIN_MACHO_CPUS}")
endif()
message(STATUS "Platform ${TOLVARIN_PLATFORM}: ${_file}, exports ${TOLVARIN_EXPORTS}")
message(STATUS "Platform ${TOLVARIN_PLATFORM}: imports ${TOLVARIN_IMPORTS}")
list(JOIN TOLVARIN_EMULATOR " " _emulator)
list(JOIN TOLVARIN_VM_EMULATOR " " _vm_emulator)
message(STATUS "Platform ${TOLVARIN_PLATFORM}: required VMs '${TOLVARIN_REQUIRED_VMS}' in '${TOLVARIN_VM_ROOT}/usr/lib/jvm'"
               ", programs run ${TOLVARIN_RUN} ${_emulator}, VMs run '${_vm_emulator}', host target ${TOLVARIN_HOST_TARGET}")
message(STATUS "Platform ${TOLVARIN_PLATFORM}: roots of VMs run natively '${TOLVARIN_NATIVE_VM_ROOTS}', "
               "under the emulator '${TOLVARIN_FOREIGN_VM_ROOTS}'")
message(STATUS "Platform ${TOLVARIN_PLATFORM}: tests fake-VM ${TOLVARIN_TEST_FAKE_VM}, JVMs ${TOLVARIN_TEST_JVMS}"
               ", artifact ${TOLVARIN_TEST_ARTIFACT}, lint ${TOLVARIN_TEST_LINT}, host build ${TOLVARIN_HOST_TESTS}"
               ", signature check ${TOLVARIN_CHECK_SIGNATURE}, musl '${TOLVARIN_MUSL_TRIPLE}'")
