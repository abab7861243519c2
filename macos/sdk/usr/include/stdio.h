/* Stand-in for the macOS SDK's <stdio.h> when the agent is cross-built for
   macOS on a machine without the SDK: only what the agent and jni.h use,
   declared as macOS's C library (libSystem) names it. */
#ifndef TOLVARIN_MACOS_STDIO_H
#define TOLVARIN_MACOS_STDIO_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __sFILE FILE;

extern FILE *__stdoutp;
extern FILE *__stderrp;
#define stdout __stdoutp
#define stderr __stderrp

int puts(const char *text);
int fputs(const char *text, FILE *stream);
int printf(const char *format, ...) __attribute__((__format__(__printf__, 1, 2)));
int fprintf(FILE *stream, const char *format, ...) __attribute__((__format__(__printf__, 2, 3)));
int fflush(FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
