# read_page(OUT PAGE): a Markdown page's text as CMake's lists can hold it:
# brackets (which would hold list items together) as < and >, semicolons
# (which would split them) as commas.
function(read_page out page)
    file(READ "${page}" text)
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REPLACE ";" "," text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
