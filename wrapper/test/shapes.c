/* The native side of Shapes, under the methods' own names. */
#include <jni.h>
#include <string.h>

JNIEXPORT jint JNICALL Java_Shapes_add(JNIEnv *env, jclass cls, jint a, jint b) {
    (void)env, (void)cls;
    return a + b;
}

JNIEXPORT jlong JNICALL Java_Shapes_mix(JNIEnv *env, jclass cls, jbyte b, jshort s, jchar c, jint i,
                                        jlong l, jfloat f, jdouble d, jboolean z) {
    (void)env, (void)cls;
    /* The first four terms add up as 32-bit ints; the sum widens to 64 bits when l joins. Doubling
       f before the cast keeps its half: 1.5 gives 3. The cast of d drops the fraction, so 2.9
       gives 2. */
    return b + s + c + i + l + (jlong)(f * 2) + (jlong)d + (z ? 1 : 0);
}

JNIEXPORT jdouble JNICALL Java_Shapes_scale(JNIEnv *env, jclass cls, jdouble x, jfloat factor) {
    (void)env, (void)cls;
    return x * factor;
}

JNIEXPORT jint JNICALL Java_Shapes_offset(JNIEnv *env, jobject self, jint x) {
    jfieldID base = (*env)->GetFieldID(env, (*env)->GetObjectClass(env, self), "base", "I");
    /* A failed lookup leaves NoSuchFieldError pending, so the 0 is only a filler: the Java caller
       gets the exception. */
    return base == NULL ? 0 : (*env)->GetIntField(env, self, base) + x;
}

JNIEXPORT jstring JNICALL Java_Shapes_greet(JNIEnv *env, jobject self, jstring name) {
    char text[256] = "hello, ";
    const char *chars = (*env)->GetStringUTFChars(env, name, NULL);
    (void)self;
    /* NULL means the VM has an exception pending, which is thrown once this returns. */
    if (chars == NULL) return NULL;
    /* strncat adds a terminator beyond its limit, hence the - 1: the 7-character greeting leaves
       room for 248 bytes, and a longer name is cut. */
    strncat(text, chars, sizeof text - strlen(text) - 1);
    (*env)->ReleaseStringUTFChars(env, name, chars);
    return (*env)->NewStringUTF(env, text);
}

JNIEXPORT jintArray JNICALL Java_Shapes_reversed(JNIEnv *env, jclass cls, jintArray values) {
    jsize n = (*env)->GetArrayLength(env, values);
    jintArray result = (*env)->NewIntArray(env, n);
    jint *in, *out;
    (void)cls;
    if (result == NULL) return NULL;
    in = (*env)->GetIntArrayElements(env, values, NULL);
    /* The VM may hand out copies, so the result is released with mode 0 to write the elements
       back, while the unchanged input uses JNI_ABORT to skip that. */
    out = (*env)->GetIntArrayElements(env, result, NULL);
    /* With n = 3, out[0] takes in[2] and out[2] takes in[0]; with n = 0 nothing is copied. */
    for (jsize k = 0; k < n; ++k) out[k] = in[n - 1 - k];
    (*env)->ReleaseIntArrayElements(env, values, in, JNI_ABORT);
    (*env)->ReleaseIntArrayElements(env, result, out, 0);
    return result;
}

JNIEXPORT jbyteArray JNICALL Java_Shapes_utf8(JNIEnv *env, jclass cls, jstring text) {
    /* Counts bytes of JNI's modified UTF-8, without the terminator: U+0000 takes two bytes, a
       supplementary character six. */
    jsize n = (*env)->GetStringUTFLength(env, text);
    jbyteArray result = (*env)->NewByteArray(env, n);
    const char *chars;
    (void)cls;
    if (result == NULL) return NULL;
    chars = (*env)->GetStringUTFChars(env, text, NULL);
    if (chars == NULL) return NULL;
    (*env)->SetByteArrayRegion(env, result, 0, n, (const jbyte *)chars);
    (*env)->ReleaseStringUTFChars(env, text, chars);
    return result;
}

JNIEXPORT jboolean JNICALL Java_Shapes_isEmpty(JNIEnv *env, jclass cls, jobjectArray values) {
    (void)cls;
    return (*env)->GetArrayLength(env, values) == 0 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_Shapes_increment(JNIEnv *env, jclass cls, jintArray cell) {
    jint value;
    (void)cls;
    (*env)->GetIntArrayRegion(env, cell, 0, 1, &value);
    /* This changes only the local copy; the region call below stores it back into the Java array. */
    ++value;
    (*env)->SetIntArrayRegion(env, cell, 0, 1, &value);
}

JNIEXPORT jchar JNICALL Java_Shapes_upper(JNIEnv *env, jclass cls, jchar c) {
    (void)env, (void)cls;
    /* Only ASCII letters change: 'c' is 2 past 'a' and becomes 'C', while an accented letter is
       returned as it is. */
    return c >= 'a' && c <= 'z' ? (jchar)(c - 'a' + 'A') : c;
}

/* Being static and without a Java_ name, this can't be found by symbol lookup; JNI_OnLoad binds it
   through RegisterNatives. */
static jint JNICALL registered(JNIEnv *env, jclass cls, jint x) {
    (void)env, (void)cls;
    return 7 * x;
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    JNIEnv *env;
    jclass cls;
    JNINativeMethod method = {"registered", "(I)I", (void *)registered};
    (void)reserved;
    /* Returning JNI_ERR makes the library load fail. */
    if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    cls = (*env)->FindClass(env, "Shapes");
    if (cls == NULL) return JNI_ERR;
    /* Without the prefix in force, the wrapped class has no native method
       "registered": leave it unbound. */
    if ((*env)->RegisterNatives(env, cls, &method, 1) != JNI_OK) (*env)->ExceptionClear(env);
    return JNI_VERSION_1_6;
}

/* Current, the fixture of current Java. */
JNIEXPORT jint JNICALL Java_Current_area(JNIEnv *env, jclass cls, jint side) {
    (void)env, (void)cls;
    return side * side;
}

JNIEXPORT jstring JNICALL Java_Current_describe(JNIEnv *env, jobject self, jstring what) {
    char text[256] = "described: ";
    const char *chars = (*env)->GetStringUTFChars(env, what, NULL);
    (void)self;
    if (chars == NULL) return NULL;
    /* The prefix is 11 characters here, leaving 244 bytes. */
    strncat(text, chars, sizeof text - strlen(text) - 1);
    (*env)->ReleaseStringUTFChars(env, what, chars);
    return (*env)->NewStringUTF(env, text);
}
