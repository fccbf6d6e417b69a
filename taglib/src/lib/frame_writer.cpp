/*
 * Appends one frame to a growing buffer; the version changes only how the size is written.
 */
#include "lib/frame_writer.h"

#include "lib/syncsafe.h"

namespace tagsmith::lib {

void appendFrame(Bytes& out, std::string_view id, ByteSpan body, uint16_t flags, int version) {
    out.insert(out.end(), id.begin(), id.end());
    // Counts the body without the header: 200 bytes become 00 00 01 48 in version 4.
    const auto size = static_cast<uint32_t>(body.size());
    if (version == 4) {
        appendSyncsafe(out, size);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
    }
    out.push_back(static_cast<uint8_t>(flags >> 8));
    out.push_back(static_cast<uint8_t>(flags & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace tagsmith::lib
