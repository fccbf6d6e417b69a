// The checked entry that applies a batch of CD+G packets.
#include <iterator>

#include "boundary/view_check.h"
#include "cdg/cdg_packet.h"
#include "zarn/cdg.h"

using namespace zarn::core;

namespace {
constexpr uint64_t kBatchByteLimit = uint64_t{ZARN_CDG_BATCH_PACKET_LIMIT} * kCdgPacketBytes;
}  // namespace

// Sizes are checked first, then pointers, then overlap. No buffer is written until all have
// passed, so a refusal leaves the frame, the palette and the change flag as they were.
extern "C" AdmissionResult zarn_lib_cdg_apply_packets(const uint8_t* packets, uint64_t packetBytes,
                                                      uint8_t* frame, uint64_t frameBytes,
                                                      uint8_t* palette, uint64_t paletteBytes,
                                                      uint8_t* scratch, uint64_t scratchBytes,
                                                      uint8_t* changed) noexcept {
    // Only whole packets pass: 48 bytes hold two, while 50 are refused.
    if (packetBytes == 0 || packetBytes > kBatchByteLimit || packetBytes % kCdgPacketBytes != 0)
        return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, kCdgPacketBytes, packetBytes);
    // The three working buffers must match their size exactly; a larger one is refused too.
    if (frameBytes != kCdgFrameBytes) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, kCdgFrameBytes, frameBytes);
    if (paletteBytes != kCdgPaletteBytes)
        return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, kCdgPaletteBytes, paletteBytes);
    if (scratchBytes != kCdgFrameBytes)
        return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, kCdgFrameBytes, scratchBytes);

    struct View {
        const void* data;
        uint64_t length;
    };
    const View views[] = {{packets, packetBytes}, {frame, frameBytes}, {palette, paletteBytes},
                          {scratch, scratchBytes}, {changed, 1}};
    for (const View& view : views)
        if (view.data == nullptr || !viewWellFormed(view.data, view.length)) return refused(ZARN_REASON_INVALID_VIEW);
    // Compares each pair once. Scrolling copies between frame and scratch with memcpy, which
    // requires memory that does not overlap.
    for (size_t i = 0; i < std::size(views); ++i)
        for (size_t j = i + 1; j < std::size(views); ++j)
            if (viewsOverlap(views[i].data, views[i].length, views[j].data, views[j].length))
                return refused(ZARN_REASON_INVALID_VIEW);

    bool anyChange = false;
    // The |= still calls applyCdgPacket after a change is known; a short-circuiting || would skip
    // the remaining packets.
    for (uint64_t at = 0; at < packetBytes; at += kCdgPacketBytes)
        anyChange |= applyCdgPacket(packets + at, frame, palette, scratch);
    *changed = anyChange ? 1 : 0;
    return admitted();
}
