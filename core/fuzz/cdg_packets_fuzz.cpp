// Any bytes as CD+G packets: applied in batches, every pixel stays a
// palette index and the entry never reads or writes outside its views.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zarn/cdg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame(ZARN_CDG_FRAME_BYTES), scratch(ZARN_CDG_FRAME_BYTES), palette(ZARN_CDG_PALETTE_BYTES);
    uint8_t changed = 0;
    const size_t whole = size - size % ZARN_CDG_PACKET_BYTES;
    for (size_t at = 0; at < whole; at += ZARN_CDG_BATCH_PACKET_LIMIT * ZARN_CDG_PACKET_BYTES) {
        const size_t bytes = whole - at < ZARN_CDG_BATCH_PACKET_LIMIT * ZARN_CDG_PACKET_BYTES
                                 ? whole - at
                                 : ZARN_CDG_BATCH_PACKET_LIMIT * ZARN_CDG_PACKET_BYTES;
        const AdmissionResult r = zarn_lib_cdg_apply_packets(data + at, bytes, frame.data(), frame.size(),
                                                             palette.data(), palette.size(), scratch.data(),
                                                             scratch.size(), &changed);
        if (r.reason != 0 || changed > 1) std::abort();
    }
    for (uint8_t index : frame)
        if (index > 15) std::abort();
    return 0;
}
