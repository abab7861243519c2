# tolvarin_fake_vm_test(LOADER-SOURCE... [LIBRARIES ...]): the fake-VM test
# program with the loader that fits the library's format. Used by this room
# and by its host build (host/). Needs TOLVARIN_JDK, TOLVARIN_AGENT (the
# library's path), TOLVARIN_EXPORTS and the targets tolvarin_jni,
# tolvarin_confirmed and GTest::gtest_main.
set(_fake_vm_dir ${CMAKE_CURRENT_LIST_DIR})

function(tolvarin_fake_vm_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "LIBRARIES")
    set(JDK_INCLUDE ${TOLVARIN_JDK}/include)
    set(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/include/fake_vm_slots.h)
    include(${_fake_vm_dir}/slots.cmake)
    add_executable(fake_vm_test ${_fake_vm_dir}/fake_vm_test.cpp ${arg_UNPARSED_ARGUMENTS})
    target_include_directories(fake_vm_test PRIVATE ${_fake_vm_dir} ${CMAKE_CURRENT_BINARY_DIR}/include)
    target_link_libraries(fake_vm_test PRIVATE tolvarin_jni tolvarin_confirmed GTest::gtest_main
                          ${arg_LIBRARIES})
    list(JOIN TOLVARIN_EXPORTS "\",\"" exports)
    target_compile_definitions(fake_vm_test PRIVATE
        TOLVARIN_AGENT="${TOLVARIN_AGENT}"
        "TOLVARIN_EXPORTS=\"${exports}\""
        TOLVARIN_NOT_A_LIBRARY="${_fake_vm_dir}/../confirmed.txt")
endfunction()
