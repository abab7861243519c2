/* The control for the stack check of a 32-bit build: a load entry with the
   C calling convention, where a 32-bit VM calls __stdcall. It makes the
   agent's calls and writes its lines, but leaves its 12 bytes of arguments
   on the stack for the caller, and the check must say so. Exported as
   Agent_OnLoad through cdecl_agent.def (jvmti.h declares Agent_OnLoad
   itself JNICALL). (A jni_md.h without __stdcall would make the calls into
   the VM cdecl too, and crash before any check.) */
#include <jni.h>
#include <jvmti.h>
#include <stdio.h>
#include <string.h>

jint __cdecl CdeclOnLoad(JavaVM *vm, char *options, void *reserved);

jint __cdecl CdeclOnLoad(JavaVM *vm, char *options, void *reserved) {
    jvmtiEnv *jvmti = NULL;
    jvmtiCapabilities capabilities;
    (void)options;
    (void)reserved;
    puts("starting simple agent");
    if ((*vm)->GetEnv(vm, (void **)&jvmti, JVMTI_VERSION_1_0) != JNI_OK) return JNI_ERR;
    memset(&capabilities, 0, sizeof capabilities);
    capabilities.can_set_native_method_prefix = 1;
    (*jvmti)->AddCapabilities(jvmti, &capabilities);
    (*jvmti)->SetNativeMethodPrefix(jvmti, "zorvek_lumtrax_");
    printf("native prefix is set to %s\n", "zorvek_lumtrax_");
    return 0;
}
