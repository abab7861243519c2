/* The native side of TimedCalls: each call spins for the time asked, on
   CLOCK_MONOTONIC (what System.nanoTime reads on Linux), and adds its own
   time, from entry to return, to a field of the class. */
#include <jni.h>
#include <time.h>

static jlong Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (jlong)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void Spin(jlong start, jint micros) {
    while (Now() - start < (jlong)micros * 1000) {
    }
}

static void Add(JNIEnv *env, jclass cls, const char *field, jlong start) {
    jfieldID id = (*env)->GetStaticFieldID(env, cls, field, "J");
    jlong end = Now();
    (*env)->SetStaticLongField(env, cls, id, (*env)->GetStaticLongField(env, cls, id) + end - start);
}

JNIEXPORT void JNICALL Java_TimedCalls_thrown(JNIEnv *env, jclass cls, jint micros) {
    jlong start = Now();
    Spin(start, micros);
    Add(env, cls, "thrownNanos", start);
    (*env)->ThrowNew(env, (*env)->FindClass(env, "java/lang/IllegalStateException"), "thrown on purpose");
}

JNIEXPORT void JNICALL Java_TimedCalls_down(JNIEnv *env, jclass cls, jint depth, jint micros) {
    jlong start = Now();
    Spin(start, micros);
    if (depth > 1) {
        (*env)->CallStaticVoidMethod(env, cls, (*env)->GetStaticMethodID(env, cls, "again", "(II)V"), depth - 1, micros);
    }
    Add(env, cls, "downNanos", start);
}
