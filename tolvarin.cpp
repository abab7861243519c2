// tolvarin: a JVM TI agent that registers the native method prefix
// "zorvek_lumtrax_", so that native methods renamed to prefix + name by class
// instrumentation still bind to the native implementation of name.
//
// Everything happens in Agent_OnLoad. The agent keeps no state, allocates
// nothing, registers no callbacks and has no attach or unload entry.
//
// Fixed interface, relied on by whoever reads the VM's output: the texts
// "starting simple agent", "Error while getting jvmti_env" and the confirmation
// line on standard output, "Cannot add capabilities." (no line end) on
// standard error.

#include <jni.h>
#include <jvmti.h>
#include <stdio.h>
#include <string.h>

namespace {

const char kPrefix[] = "zorvek_lumtrax_";

// Names of the errors that SetNativeMethodPrefix can answer with.
const char *ErrorName(jvmtiError error) {
    switch (error) {
    case JVMTI_ERROR_MUST_POSSESS_CAPABILITY: return "JVMTI_ERROR_MUST_POSSESS_CAPABILITY";
    case JVMTI_ERROR_ILLEGAL_ARGUMENT: return "JVMTI_ERROR_ILLEGAL_ARGUMENT";
    case JVMTI_ERROR_OUT_OF_MEMORY: return "JVMTI_ERROR_OUT_OF_MEMORY";
    case JVMTI_ERROR_WRONG_PHASE: return "JVMTI_ERROR_WRONG_PHASE";
    case JVMTI_ERROR_INTERNAL: return "JVMTI_ERROR_INTERNAL";
    case JVMTI_ERROR_INVALID_ENVIRONMENT: return "JVMTI_ERROR_INVALID_ENVIRONMENT";
    default: return nullptr;
    }
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM *vm, char *options, void *reserved) {
    (void)options;
    (void)reserved;
    puts("starting simple agent");

    // The agent asks for JVMTI_VERSION_1_0, the oldest version, which every VM
    // grants. SetNativeMethodPrefix came with JVM TI 1.1, but a VM hands even
    // a 1.0 environment its whole function table (the real-JVM tests show it
    // on every VM), so the call is there.
    jvmtiEnv *jvmti = nullptr;
    if (vm->GetEnv(reinterpret_cast<void **>(&jvmti), JVMTI_VERSION_1_0) != JNI_OK) {
        puts("Error while getting jvmti_env");
        // The VM reports the failed load and exits: let these lines come first.
        fflush(stdout);
        return JNI_ERR;
    }

    jvmtiCapabilities capabilities;
    memset(&capabilities, 0, sizeof capabilities);
    capabilities.can_set_native_method_prefix = 1;
    const bool refused = jvmti->AddCapabilities(&capabilities) != JVMTI_ERROR_NONE;
    if (refused) {
        fputs("Cannot add capabilities.", stderr);
    }

    const jvmtiError error = jvmti->SetNativeMethodPrefix(kPrefix);
    if (error != JVMTI_ERROR_NONE) {
        const char *lead = refused ? "\n" : "";  // end the capability message's line
        const char *name = ErrorName(error);
        fprintf(stderr, "%snative prefix \"%s\" was not set: JVM TI error %d%s%s%s\n", lead, kPrefix,
                static_cast<int>(error), name != nullptr ? " (" : "", name != nullptr ? name : "",
                name != nullptr ? ")" : "");
        return 0;
    }
    printf("native prefix is set to %s\n", kPrefix);
    return 0;
}
