/* The native side of Ids. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_Ids_id(JNIEnv *env, jclass cls, jint x) {
    (void)env, (void)cls;
    return x;
}
