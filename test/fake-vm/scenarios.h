/* The fake VM's scenario table: what the VM answers, and what the agent must
   then return, write and call. Plain C, so that both the GoogleTest suite and
   the C runner built against musl (musl_runner.c) use this one table. */
#ifndef TOLVARIN_SCENARIOS_H
#define TOLVARIN_SCENARIOS_H

#include <jni.h>
#include <jvmti.h>

#include "confirmed.h"

struct tolvarin_scenario {
    const char *name;
    jint get_env;              /* GetEnv's result */
    jint add_capabilities;     /* AddCapabilities' result */
    jint set_prefix;           /* SetNativeMethodPrefix's result */
    jint result;               /* Agent_OnLoad's */
    const char *out, *err;     /* standard output and standard error, exactly */
    int out_flushed;           /* standard output was flushed by the agent */
    const char *calls;         /* the calls made, each as Name(argument) */
};

#define TOLVARIN_STARTING "starting simple agent\n"
#define TOLVARIN_NO_ENV "starting simple agent\nError while getting jvmti_env\n"
#define TOLVARIN_NOT_SET "native prefix \"zorvek_lumtrax_\" was not set: JVM TI error "
#define TOLVARIN_CALLS_GET_ENV "GetEnv(0x30010000)"
#define TOLVARIN_CALLS_ALL \
    "GetEnv(0x30010000) AddCapabilities(can_set_native_method_prefix) " \
    "SetNativeMethodPrefix(zorvek_lumtrax_)"

static const struct tolvarin_scenario tolvarin_scenarios[] = {
    {"Granted", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_NONE, 0, TOLVARIN_CONFIRMED, "", 0,
     TOLVARIN_CALLS_ALL},
    {"GetEnvVersionRefused", JNI_EVERSION, 0, 0, JNI_ERR, TOLVARIN_NO_ENV, "", 1,
     TOLVARIN_CALLS_GET_ENV},
    {"GetEnvError", JNI_ERR, 0, 0, JNI_ERR, TOLVARIN_NO_ENV, "", 1, TOLVARIN_CALLS_GET_ENV},
    {"GetEnvDetached", JNI_EDETACHED, 0, 0, JNI_ERR, TOLVARIN_NO_ENV, "", 1, TOLVARIN_CALLS_GET_ENV},
    {"GetEnvPositive", 1, 0, 0, JNI_ERR, TOLVARIN_NO_ENV, "", 1, TOLVARIN_CALLS_GET_ENV},
    {"CapabilityAndPrefixRefused", JNI_OK, JVMTI_ERROR_NOT_AVAILABLE,
     JVMTI_ERROR_MUST_POSSESS_CAPABILITY, 0, TOLVARIN_STARTING,
     "Cannot add capabilities.\n" TOLVARIN_NOT_SET "99 (JVMTI_ERROR_MUST_POSSESS_CAPABILITY)\n", 0,
     TOLVARIN_CALLS_ALL},
    {"CapabilityRefusedPrefixTaken", JNI_OK, JVMTI_ERROR_NOT_AVAILABLE, JVMTI_ERROR_NONE, 0,
     TOLVARIN_CONFIRMED, "Cannot add capabilities.", 0, TOLVARIN_CALLS_ALL},
    {"PrefixRefusedAlone", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_ILLEGAL_ARGUMENT, 0,
     TOLVARIN_STARTING, TOLVARIN_NOT_SET "103 (JVMTI_ERROR_ILLEGAL_ARGUMENT)\n", 0, TOLVARIN_CALLS_ALL},
    {"PrefixRefusedWithoutCapability", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_MUST_POSSESS_CAPABILITY, 0,
     TOLVARIN_STARTING, TOLVARIN_NOT_SET "99 (JVMTI_ERROR_MUST_POSSESS_CAPABILITY)\n", 0,
     TOLVARIN_CALLS_ALL},
    {"PrefixRefusedOutOfMemory", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_OUT_OF_MEMORY, 0,
     TOLVARIN_STARTING, TOLVARIN_NOT_SET "110 (JVMTI_ERROR_OUT_OF_MEMORY)\n", 0, TOLVARIN_CALLS_ALL},
    {"PrefixRefusedWrongPhase", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_WRONG_PHASE, 0,
     TOLVARIN_STARTING, TOLVARIN_NOT_SET "112 (JVMTI_ERROR_WRONG_PHASE)\n", 0, TOLVARIN_CALLS_ALL},
    {"PrefixRefusedInternal", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_INTERNAL, 0, TOLVARIN_STARTING,
     TOLVARIN_NOT_SET "113 (JVMTI_ERROR_INTERNAL)\n", 0, TOLVARIN_CALLS_ALL},
    {"PrefixRefusedInvalidEnvironment", JNI_OK, JVMTI_ERROR_NONE, JVMTI_ERROR_INVALID_ENVIRONMENT, 0,
     TOLVARIN_STARTING, TOLVARIN_NOT_SET "116 (JVMTI_ERROR_INVALID_ENVIRONMENT)\n", 0,
     TOLVARIN_CALLS_ALL},
    {"PrefixRefusedWithUnknownError", JNI_OK, JVMTI_ERROR_NONE, 125, 0, TOLVARIN_STARTING,
     TOLVARIN_NOT_SET "125\n", 0, TOLVARIN_CALLS_ALL},
};

#endif
