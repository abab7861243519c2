/* Stand-in for the macOS SDK's <string.h> for the cross build: only what the
   agent uses. */
#ifndef TOLVARIN_MACOS_STRING_H
#define TOLVARIN_MACOS_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

typedef __SIZE_TYPE__ size_t;

void *memset(void *destination, int value, size_t count);

#ifdef __cplusplus
}
#endif

#endif
