/* The machine-dependent part of the JNI headers for Windows, written for this
   project from the JNI specification ("JNI Types and Data Structures"): a JDK
   for Linux, whose include/linux/jni_md.h builds here, has none.

   On Windows, a library exports what it declares __declspec(dllexport), and
   JNI functions and the agent's load entry use the __stdcall convention, where
   the callee pops its arguments: on 32-bit x86 that is a different
   convention from the default, and the one a 32-bit VM calls; on x86-64 and
   arm64 Windows has only one convention, so there is nothing to say. The
   primitive types have the sizes JNI gives them: jint 32 bits
   (long is 32 bits on Windows), jlong 64 bits, jbyte 8 bits, signed. */
#ifndef TOLVARIN_WINDOWS_JNI_MD_H
#define TOLVARIN_WINDOWS_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#if defined(__i386__) || defined(_M_IX86)
#define JNICALL __stdcall
#else
#define JNICALL
#endif

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
