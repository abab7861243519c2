# Every path of the project that the given Markdown files name in code
# (`wrapper/src/...`, `cmake/vms.txt`, `tolvarin.cpp`) exists: a path that
# starts with one of the tree's top folders, or a file at the top, taken
# from the top of the tree (ROOT). Placeholders (<preset>, ..., *) are
# globbed or skipped; bare file names (`Main.java`) say where they are in
# their sentence and are not checked. Run as
# cmake -DROOT=<tree> -DFILES=a.md,b.md -P check_paths.cmake.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake)

string(REPLACE "," ";" FILES "${FILES}")
# The tree's top folders and files, as a path in the docs starts.
file(GLOB tops RELATIVE "${ROOT}" "${ROOT}/*" "${ROOT}/.ci")
list(REMOVE_ITEM tops .git build)
set(failures "")
set(count 0)
foreach(page IN LISTS FILES)
    read_page(text "${page}")
    string(REGEX MATCHALL "`[^`\n]+`" spans "${text}")
    foreach(span IN LISTS spans)
        string(REGEX REPLACE "^`(.*)`$" "\\1" path "${span}")
        string(REGEX REPLACE "^\\./" "" path "${path}")
        # One path, without spaces, made of the tree's folders.
        if(path MATCHES " |^-|=|:" OR NOT path MATCHES "^([^/]+)(/|$)")
            continue()
        endif()
        set(top "${CMAKE_MATCH_1}")
        if(NOT top IN_LIST tops OR (NOT path MATCHES "/" AND NOT path MATCHES "\\."))
            continue()
        endif()
        if(path MATCHES "<")
            continue()  # a placeholder of the reader's
        endif()
        math(EXPR count "${count} + 1")
        string(REPLACE "..." "*" pattern "${path}")
        if(pattern MATCHES "\\*")
            string(REGEX REPLACE "/\\*/" "/**/" pattern "${pattern}")
            file(GLOB_RECURSE found LIST_DIRECTORIES true "${ROOT}/${pattern}")
            if(NOT found)
                list(APPEND failures "${page}: ${path}: nothing there")
            endif()
        elseif(NOT EXISTS "${ROOT}/${path}")
            list(APPEND failures "${page}: ${path}: no such file or folder")
        endif()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n  " failures)
    message(FATAL_ERROR "paths the docs name that the tree does not have:\n  ${failures}")
endif()
list(LENGTH FILES pages)
message(STATUS "${count} paths of the tree in ${pages} pages, every one there")
