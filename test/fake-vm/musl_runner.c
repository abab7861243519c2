/* Runs the fake VM's scenario table (scenarios.h) on an agent library from a
   C program built against musl and run under musl's dynamic linker, as on
   Alpine: the library must load there, its imports all resolved by musl, and
   behave byte for byte as under glibc. The fake VM's tables serve only GetEnv,
   AddCapabilities and SetNativeMethodPrefix; any other slot fails the scenario.
   Usage: musl_runner LIBRARY. A line per scenario, then "N passed, M failed";
   exits 1 if any failed. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jni.h>
#include <jvmti.h>

#include "fake_vm_c.h"

static jint JNICALL trap(void) {
    record("a slot the fake VM does not serve", "");
    return JNI_ERR;
}

/* The file's contents, read from its start. */
static char *contents(FILE *file) {
    struct stat st;
    char *text;
    fstat(fileno(file), &st);
    text = calloc((size_t)st.st_size + 1, 1);
    if (text && pread(fileno(file), text, (size_t)st.st_size, 0) != st.st_size) text[0] = 0;
    return text;
}

static off_t size_of(FILE *file) {
    struct stat st;
    fstat(fileno(file), &st);
    return st.st_size;
}

/* Under qemu a loader can silently come from the host's multiarch glibc:
   the process must map no file of glibc (its libc.so.6 or ld-linux*), only
   musl's. Returns the offending line, or NULL. */
static char *glibc_mapped(void) {
    static char line[4096];
    FILE *maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) return NULL;
    while (fgets(line, sizeof line, maps)) {
        if (strstr(line, "/libc.so.6") || strstr(line, "/ld-linux")) {
            fclose(maps);
            return line;
        }
    }
    fclose(maps);
    return NULL;
}

int main(int argc, char **argv) {
    void *library;
    on_load_fn on_load;
    size_t i, passed = 0, failed = 0;
    int saved_out, saved_err;
    if (argc != 2) {
        fputs("usage: musl_runner LIBRARY\n", stderr);
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    if (glibc_mapped() != NULL) {
        fprintf(stderr, "%s: loaded on glibc, not musl: %s", argv[1], glibc_mapped());
        return 1;
    }
    on_load = (on_load_fn)dlsym(library, "Agent_OnLoad");
    if (on_load == NULL) {
        fprintf(stderr, "%s: no Agent_OnLoad\n", argv[1]);
        return 1;
    }
    serve_only((trap_fn)trap, (trap_fn)trap);
    /* Fully buffered, so that a flush by the agent shows. */
    setvbuf(stdout, NULL, _IOFBF, BUFSIZ);

    for (i = 0; i < sizeof tolvarin_scenarios / sizeof *tolvarin_scenarios; ++i) {
        FILE *out = tmpfile(), *err = tmpfile();
        char *out_text, *err_text;
        int flushed, ok;
        jint result;
        scenario = &tolvarin_scenarios[i];
        calls[0] = 0;
        fflush(stdout);
        fflush(stderr);
        saved_out = dup(1);
        saved_err = dup(2);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        result = on_load(&vm, NULL, NULL);
        flushed = size_of(out) > 0;
        fflush(stdout);
        fflush(stderr);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        out_text = contents(out);
        err_text = contents(err);
        ok = out_text && err_text && result == scenario->result && strcmp(out_text, scenario->out) == 0 &&
             strcmp(err_text, scenario->err) == 0 && strcmp(calls, scenario->calls) == 0 &&
             flushed == scenario->out_flushed;
        if (ok) {
            ++passed;
            printf("ok     %s\n", scenario->name);
        } else {
            ++failed;
            printf("FAILED %s: result %d (expected %d), flushed %d (expected %d)\n"
                   "  stdout [%s]\n  expected [%s]\n  stderr [%s]\n  expected [%s]\n"
                   "  calls [%s]\n  expected [%s]\n",
                   scenario->name, (int)result, (int)scenario->result, flushed, scenario->out_flushed,
                   out_text ? out_text : "", scenario->out, err_text ? err_text : "", scenario->err, calls,
                   scenario->calls);
        }
        fflush(stdout);
        free(out_text);
        free(err_text);
        fclose(out);
        fclose(err);
    }
    printf("%zu passed, %zu failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
