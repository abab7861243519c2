/* The fake VM of the C runners (musl_runner.c, windows_runner.c): one
   scenario of scenarios.h at a time, tables that serve only GetEnv,
   AddCapabilities and SetNativeMethodPrefix and record each call as
   Name(argument), every other slot a trap of the runner's own. */
#ifndef TOLVARIN_FAKE_VM_C_H
#define TOLVARIN_FAKE_VM_C_H

#include <stdio.h>
#include <string.h>

#include <jni.h>
#include <jvmti.h>

#include "scenarios.h"

typedef jint(JNICALL *on_load_fn)(JavaVM *, char *, void *);
typedef void (*trap_fn)(void);

static const struct tolvarin_scenario *scenario;
static char calls[1024];
static struct JNIInvokeInterface_ invoke;
static JavaVM vm = &invoke;
static struct jvmtiInterface_1_ functions;
static jvmtiEnv env = &functions;

static void record(const char *name, const char *argument) {
    size_t used = strlen(calls);
    snprintf(calls + used, sizeof calls - used, "%s%s(%s)", used ? " " : "", name, argument);
}

static jint JNICALL get_env(JavaVM *which, void **penv, jint version) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", (unsigned long)version);
    record(which == &vm ? "GetEnv" : "GetEnv on another VM", text);
    *penv = scenario->get_env == JNI_OK ? (void *)&env : NULL;
    return scenario->get_env;
}

static jvmtiError JNICALL add_capabilities(jvmtiEnv *which, const jvmtiCapabilities *requested) {
    jvmtiCapabilities expected;
    memset(&expected, 0, sizeof expected);
    expected.can_set_native_method_prefix = 1;
    record(which == &env ? "AddCapabilities" : "AddCapabilities on another environment",
           memcmp(requested, &expected, sizeof expected) == 0 ? "can_set_native_method_prefix"
                                                               : "other capabilities");
    return (jvmtiError)scenario->add_capabilities;
}

static jvmtiError JNICALL set_prefix(jvmtiEnv *which, const char *prefix) {
    record(which == &env ? "SetNativeMethodPrefix" : "SetNativeMethodPrefix on another environment",
           prefix ? prefix : "(null)");
    return (jvmtiError)scenario->set_prefix;
}

/* Every slot of both tables a trap (for each table its own), then the three
   that the agent may call. */
static void serve_only(trap_fn invoke_trap, trap_fn jvmti_trap) {
    trap_fn *slots = (trap_fn *)(void *)&invoke;
    size_t i;
    for (i = 0; i < sizeof invoke / sizeof *slots; ++i) slots[i] = invoke_trap;
    slots = (trap_fn *)(void *)&functions;
    for (i = 0; i < sizeof functions / sizeof *slots; ++i) slots[i] = jvmti_trap;
    invoke.GetEnv = get_env;
    functions.AddCapabilities = add_capabilities;
    functions.SetNativeMethodPrefix = set_prefix;
}

#endif
