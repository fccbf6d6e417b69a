/* Karaoke provider codes: 1 to 3 ASCII letters or digits, held upper case.
 *
 * Both entries validate every view before use, never allocate and write the
 * code (no terminator) into the caller's buffer. Texts are at most 32768
 * bytes of valid UTF-8. Stateless; safe on any thread. */
#ifndef ZARN_PROVIDER_H
#define ZARN_PROVIDER_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/byte_view.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

/* Trims Unicode white space; a remaining 1 to 3 ASCII letters or digits is
 * written upper-cased, anything else gives *codeLength 0 and success.
 * Reason 6 for a text over 32768 bytes, 1 for a broken view or a missing
 * length slot, 10 for a text that is not UTF-8, 8 for a buffer too small. */
ZARN_CORE_API AdmissionResult zarn_lib_provider_code_normalize(const char* text, uint64_t length, char* code,
                                                               uint64_t capacity,
                                                               uint64_t* codeLength) ZARN_NOEXCEPT;

/* Finds a catalogue code in square brackets at the start or end of a file
 * stem ("Artist - Title [SC]", "[SF] Artist - Title"). Reports the
 * remainder (offset from the start of the untrimmed text, and length) and
 * writes the code; without a provider the code length is 0 and the
 * remainder is the whole trimmed text. At most 1024 catalogue codes. */
ZARN_CORE_API AdmissionResult zarn_lib_provider_resolve(const char* text, uint64_t length,
                                                        const ZarnByteView* catalogCodes, uint64_t codeCount,
                                                        uint64_t* remainderOffset, uint64_t* remainderLength,
                                                        char* code, uint64_t capacity,
                                                        uint64_t* codeLength) ZARN_NOEXCEPT;

/* zarn_lib_provider_resolve over the core's own provider catalogue: the
 * code named by a file stem, upper-cased, or length 0 for none. */
ZARN_CORE_API AdmissionResult zarn_lib_provider_resolve_catalogued(const char* text, uint64_t length, char* code,
                                                                   uint64_t capacity,
                                                                   uint64_t* codeLength) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
