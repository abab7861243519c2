/* The native of the Maven sample's class org.example.sample.Sample. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_org_example_sample_Sample_add(JNIEnv *env, jclass cls, jint a, jint b) {
    (void)env;
    (void)cls;
    return a + b;
}
