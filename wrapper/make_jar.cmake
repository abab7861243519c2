# Makes the tool's jar, self-contained and reproducible: the classes of the
# tool (BASE, and the class-file API part VERSIONED for META-INF/versions/24,
# if given), ASM's classes taken from ASM_JAR (without its manifest and
# module descriptor) with its licence, and a manifest naming the main class;
# every entry dated SOURCE_DATE_EPOCH (else the commit's time), the manifest
# first and the rest sorted (tolvarin_zip, cmake/reproducible.cmake); then
# its .sha256 beside it. Run as cmake -DBASE=...
# [-DVERSIONED=...] -DASM_JAR=... -DASM_LICENSE=... -DSOURCE=<source folder>
# -DSTAGE=<scratch folder> -DOUTPUT=<jar> -P.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/reproducible.cmake)
tolvarin_source_date(${SOURCE} "the jar's time stamps")

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/META-INF)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ASM_JAR} WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${STAGE}/META-INF)
file(REMOVE ${STAGE}/module-info.class)
file(COPY ${BASE}/ DESTINATION ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/META-INF)
set(release "")
if(VERSIONED)
    file(COPY ${VERSIONED}/ DESTINATION ${STAGE}/META-INF/versions/24)
    set(release "Multi-Release: true\n")
endif()
file(COPY ${ASM_LICENSE} DESTINATION ${STAGE}/META-INF)
file(RENAME ${STAGE}/META-INF/copyright ${STAGE}/META-INF/LICENSE.asm)
file(WRITE ${STAGE}/META-INF/MANIFEST.MF
     "Manifest-Version: 1.0\nMain-Class: tolvarin.wrapper.NativeWrapper\n${release}Created-By: tolvarin\n\n")

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(REMOVE_ITEM entries META-INF/MANIFEST.MF)
list(SORT entries)
list(PREPEND entries META-INF/MANIFEST.MF)
tolvarin_zip(${STAGE} "${entries}" ${OUTPUT} ${stamp})
file(SHA256 ${OUTPUT} sum)
cmake_path(GET OUTPUT FILENAME name)
file(WRITE ${OUTPUT}.sha256 "${sum}  ${name}\n")
