/* CD+G graphics packets.
 *
 * A CDG file is a stream of 24-byte subcode packets, 300 per second of
 * music, that draw a 300 x 216 picture in 16 palette colours. The entry
 * below applies a batch of packets to a caller-owned indexed frame (one
 * palette index per pixel, row by row), a 48-byte palette (16 colours of
 * red, green, blue) and a scratch frame that scrolling copies through.
 *
 * Stateless and callable from any thread; it keeps no pointer to the
 * caller's buffers. See zarn/admission.h for the result record. */
#ifndef ZARN_CDG_H
#define ZARN_CDG_H

#include <stdint.h>

#include "zarn/admission.h"
#include "zarn/export.h"

ZARN_EXTERN_C_BEGIN

enum {
    ZARN_CDG_PACKET_BYTES = 24,
    ZARN_CDG_BATCH_PACKET_LIMIT = 1500,
    ZARN_CDG_FRAME_WIDTH = 300,
    ZARN_CDG_FRAME_HEIGHT = 216,
    ZARN_CDG_FRAME_BYTES = 64800,
    ZARN_CDG_PALETTE_BYTES = 48
};

/* Applies 1 to 1500 packets in order. Reason 8 when the packet bytes are
 * not a multiple of 24 within 1 to 36000 (expected 24, actual = bytes), or
 * when the frame, palette or scratch view is not exactly 64800, 48 or 64800
 * bytes (expected = the size needed); reason 1 when a view or the change
 * slot is null, wraps or overlaps another. On acceptance *changed is 1 when
 * any packet changed frame or palette, else 0. A refusal writes nothing. */
ZARN_CORE_API AdmissionResult zarn_lib_cdg_apply_packets(const uint8_t* packets, uint64_t packetBytes,
                                                         uint8_t* frame, uint64_t frameBytes,
                                                         uint8_t* palette, uint64_t paletteBytes,
                                                         uint8_t* scratch, uint64_t scratchBytes,
                                                         uint8_t* changed) ZARN_NOEXCEPT;

ZARN_EXTERN_C_END

#endif
