/* The native side of Sleeper. */
#include <jni.h>
#include <time.h>

JNIEXPORT void JNICALL Java_Sleeper_nap(JNIEnv *env, jclass cls, jint millis) {
    struct timespec left = {millis / 1000, (long)(millis % 1000) * 1000000L};
    (void)env, (void)cls;
    /* A signal can end nanosleep early; it then writes the time remaining into left, which the
       next pass sleeps. */
    while (nanosleep(&left, &left) != 0) {
    }
}

JNIEXPORT jint JNICALL Java_Sleeper_quick(JNIEnv *env, jclass cls, jint x) {
    (void)env, (void)cls;
    return x + 1;
}
