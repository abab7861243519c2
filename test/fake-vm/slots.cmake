# Writes <fake_vm_slots.h>: the names of the slots of the JNI invocation
# interface and of the JVM TI function table, in the order of the JDK's own
# jni.h and jvmti.h, so that the fake VM's traps can name the slot called.
# Included with JDK_INCLUDE (the JDK's include folder) and OUTPUT set.

# slot_names(OUT HEADER FIRST-LINE LAST-LINE): the members between the two lines.
function(slot_names out header first last)
    file(READ ${header} text)
    string(FIND "${text}" "${first}" begin)
    string(FIND "${text}" "${last}" end)
    if(begin LESS 0 OR end LESS begin)
        message(FATAL_ERROR "${header}: no '${first}' ... '${last}'")
    endif()
    math(EXPR length "${end} - ${begin}")
    string(SUBSTRING "${text}" ${begin} ${length} body)
    string(REGEX MATCHALL "void \\*reserved[0-9]+|JNICALL \\*[A-Za-z0-9_]+\\)" members "${body}")
    set(names "")
    foreach(member IN LISTS members)
        string(REGEX REPLACE "^void \\*|^JNICALL \\*|\\)$" "" name "${member}")
        string(APPEND names "    \"${name}\",\n")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

slot_names(invoke ${JDK_INCLUDE}/jni.h "struct JNIInvokeInterface_ {" "struct JavaVM_ {")
slot_names(jvmti ${JDK_INCLUDE}/jvmti.h "typedef struct jvmtiInterface_1_ {" "} jvmtiInterface_1;")
file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT "// Made from ${JDK_INCLUDE}/jni.h and jvmti.h by slots.cmake.
const char *const kInvokeSlots[] = {
@invoke@};
const char *const kJvmtiSlots[] = {
@jvmti@};
")
