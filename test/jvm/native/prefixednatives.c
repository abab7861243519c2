/* The native side of PrefixedNatives: implements the methods under their
   names without the prefix. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_PrefixedNatives_twice(JNIEnv *env, jclass cls, jint x) {
    (void)env;
    (void)cls;
    return 2 * x;
}

static jint JNICALL square(JNIEnv *env, jclass cls, jint x) {
    (void)env;
    (void)cls;
    return x * x;
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    JNIEnv *env;
    jclass cls;
    JNINativeMethod method = {"square", "(I)I", (void *)square};
    (void)reserved;
    if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    cls = (*env)->FindClass(env, "PrefixedNatives");
    if (cls == NULL) return JNI_ERR;
    /* Without the prefix in force the VM finds no native method "square" and
       throws NoSuchMethodError: leave the method unbound, so that calling it
       throws UnsatisfiedLinkError. */
    if ((*env)->RegisterNatives(env, cls, &method, 1) != JNI_OK) (*env)->ExceptionClear(env);
    return JNI_VERSION_1_6;
}
