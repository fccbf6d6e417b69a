/* Small bounded checks on raw media bytes and names, all modes of one
 * entry selected by the boundary target number. Each mode reads only the
 * views it is given. Stateless; safe on any thread. */
#ifndef ZARN_MEDIA_HEADER_H
#define ZARN_MEDIA_HEADER_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_CHECK_MPEG_FRAME_HEADER = 15, /* 1 for a plausible MPEG audio frame header (4 bytes) */
    ZARN_CHECK_ID3_TAG_SIZE = 16,      /* the ID3v2 tag length with its header (10 bytes), or 0 */
    ZARN_CHECK_BYTE_SEQUENCE = 17,     /* 1 when `second` occurs in `first`, A-Z of `first` read as a-z */
    ZARN_CHECK_FILE_NAME_START = 18,   /* the offset after the last '/' or '\\' */
    ZARN_CHECK_CATALOGUE_CODE = 21,    /* 1 when the name looks like a catalogue code */
    ZARN_CHECK_MP4_FILE_TYPE = 30      /* 1 when an MP4 file-type box of a known brand leads */
};

/* Class table of mode 21: one byte per byte value, bit 1 for ASCII
 * letters, bit 0 for ASCII digits. */
enum { ZARN_CLASS_DIGIT = 1, ZARN_CLASS_LETTER = 2 };

/* Answers into *answer. Reason 1 for a missing slot or a malformed first
 * view (actual = its length), for a malformed second view in mode 17, or
 * for a missing class table in mode 21 (actual 256); reason 6 when mode 15
 * or 16 gets fewer than 4 or 10 bytes; reason 10 (actual = mode) for any
 * other mode. */
ZARN_CORE_API AdmissionResult zarn_lib_boundary_check(uint32_t mode, const char* first, uint64_t firstLength,
                                                      const char* second, uint64_t secondLength,
                                                      const uint8_t* classTable,
                                                      uint64_t* answer) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
