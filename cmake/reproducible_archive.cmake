# CPack post-build script: makes each archive that CPack made (CPACK_PACKAGE_FILES)
# again from its files, so that two builds of one commit give the same bytes:
# entries sorted by name, owner and group 0, modes u=rwX,go=rX, every time
# stamp SOURCE_DATE_EPOCH (else the commit's time), gzip without name or time.
# A zip (CPack's and cmake -E tar's store each file's access and change
# times too) is made again by tolvarin_zip (cmake/reproducible.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)
tolvarin_source_date(${CPACK_TOLVARIN_SOURCE_DIR} "the archives' time stamps")

execute_process(COMMAND tar --version OUTPUT_VARIABLE version ERROR_QUIET)
if(version MATCHES "GNU tar")
    set(owner --owner=0 --group=0 --numeric-owner --no-recursion --files-from)
else()  # bsdtar
    set(owner --uid 0 --gid 0 --uname "" --gname "" -n -T)
endif()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    set(work ${archive}.files)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${work}
                    COMMAND_ERROR_IS_FATAL ANY)
    set(folders true)
    if(archive MATCHES "\\.zip$")
        set(folders false)
    endif()
    file(GLOB_RECURSE entries LIST_DIRECTORIES ${folders} RELATIVE ${work} ${work}/*)
    list(SORT entries)
    execute_process(COMMAND chmod -R u=rwX,go=rX ${work} COMMAND_ERROR_IS_FATAL ANY)
    if(archive MATCHES "\\.zip$")
        tolvarin_zip(${work} "${entries}" ${archive} ${stamp})
    else()
        list(JOIN entries "\n" list)
        file(WRITE ${work}.list "${list}\n")
        execute_process(COMMAND env TZ=UTC0 find ${work} -exec touch -h -t ${stamp} {} +
                        COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND tar -c --format=ustar ${owner} ${work}.list -f ${work}.tar
                        WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND gzip -n -9 -c ${work}.tar OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE ${work} ${work}.list ${work}.tar)
endforeach()
