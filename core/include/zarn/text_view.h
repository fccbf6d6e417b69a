/* UTF-16 text views shared by the checked entries that take texts from the
 * interface and from peers: a pointer to 16-bit code units (2-byte aligned,
 * null only with a count of 0) and a count of units below 2^62. */
#ifndef ZARN_TEXT_VIEW_H
#define ZARN_TEXT_VIEW_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

typedef struct Utf16View {
    const char16_t* data;
    uint64_t count;
} Utf16View;

#endif
