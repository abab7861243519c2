# The fake VM of a Windows build, run under Wine (TOLVARIN_EMULATOR):
#   windows_runner   the Windows program that loads a DLL and calls it
#                    (windows_runner.c), on the Universal CRT
#   overflow.dll     the stack protector's fixture, linked as the agent is
#   cdecl_agent.dll  on 32-bit x86, the stack check's control: a cdecl entry
#   tolvarin_msvcrt.dll
#                    the order check's control: the agent on msvcrt.dll
# and the Wine prefix they run in (wine.prefix), with a wine server started
# first and kept running for the tests (else each run with pipes open waits
# about 3 s for the server the first one started; and wineboot leaves a
# server of its own that a later "wineserver -p" cannot replace). The tests themselves are the host
# build's wine_test. Test programs may use Debian's MinGW import libraries
# (TOLVARIN_MINGW_LIB); the agent uses none.

set(_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)

add_executable(windows_runner windows_runner.c)
target_include_directories(windows_runner PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(windows_runner PRIVATE -Wall -Wextra -Werror)
target_link_directories(windows_runner PRIVATE ${TOLVARIN_MINGW_LIB})
target_link_libraries(windows_runner PRIVATE tolvarin_jni tolvarin_confirmed ucrt kernel32)

add_library(overflow SHARED windows/overflow.c)
target_compile_options(overflow PRIVATE -fstack-protector-strong)
tolvarin_windows_library(overflow)

if(TOLVARIN_STDCALL)
    add_library(cdecl_agent SHARED windows/cdecl_agent.c windows/cdecl_agent.def)
    target_link_libraries(cdecl_agent PRIVATE tolvarin_jni)
    tolvarin_windows_library(cdecl_agent)
endif()

# The agent's own source and start-up file, on msvcrt.dll (MinGW's headers
# without _UCRT, Debian's import library).
add_library(tolvarin_crt_msvcrt STATIC ${PROJECT_SOURCE_DIR}/windows/crt.c)
target_compile_options(tolvarin_crt_msvcrt PRIVATE -U_UCRT -U__MSVCRT_VERSION__ -fno-stack-protector)
add_library(tolvarin_msvcrt SHARED ${PROJECT_SOURCE_DIR}/tolvarin.cpp)
target_compile_options(tolvarin_msvcrt PRIVATE -U_UCRT -U__MSVCRT_VERSION__ -fno-exceptions -fno-rtti
                       -fstack-protector-strong)
set_target_properties(tolvarin_msvcrt PROPERTIES PREFIX "" SUFFIX ".dll" LINKER_LANGUAGE C)
target_link_directories(tolvarin_msvcrt PRIVATE ${TOLVARIN_MINGW_LIB})
target_link_libraries(tolvarin_msvcrt PRIVATE tolvarin_jni tolvarin_crt_msvcrt msvcrt kernel32)
list(TRANSFORM TOLVARIN_PE_LINK_OPTIONS PREPEND "LINKER:" OUTPUT_VARIABLE _options)
target_link_options(tolvarin_msvcrt PRIVATE ${_options})

set(_wine_env "WINEPREFIX=${TOLVARIN_WINE_PREFIX} WINEDEBUG=-all")
add_test(NAME wine.prefix
    COMMAND sh -c "mkdir -p ${TOLVARIN_WINE_PREFIX} &&
                   ${_wine_env} /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &&
                   ${_wine_env} /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1")
add_test(NAME wine.server.stop COMMAND sh -c "${_wine_env} /usr/lib/wine/wineserver -k; exit 0")
# For the tests on the packed library too, whose fixture is "packaged".
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP "wine;packaged")
set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP "wine;packaged")
add_custom_target(windows_fixtures ALL DEPENDS windows_runner overflow tolvarin_msvcrt
                  $<$<BOOL:${TOLVARIN_STDCALL}>:cdecl_agent>)

# The Linux side, from the host build.
add_executable(wine_test IMPORTED)
set_target_properties(wine_test PROPERTIES IMPORTED_LOCATION ${TOLVARIN_HOST_BUILD_DIR}/wine_test)
