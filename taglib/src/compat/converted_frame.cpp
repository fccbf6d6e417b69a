/*
 * Serializes single frames and complete tags for a target version, leaving the layout of frame
 * headers and size fields to the lib writers.
 */
#include "compat/converted_frame.h"

#include "lib/frame_writer.h"
#include "lib/id3_header.h"
#include "lib/syncsafe.h"

namespace tagsmith::compat {

Bytes encodeFrame(std::string_view id, ByteSpan body, uint16_t flags, int version) {
    Bytes out;
    // The 6 bytes are four for the size and two for the flags.
    out.reserve(id.size() + 6 + body.size());
    lib::appendFrame(out, id, body, flags, version);
    return out;
}

Outcome<Bytes> buildTag(int version, ByteSpan body) {
    // This limit also keeps the length within the 28 bits of a syncsafe size, so the cast below
    // loses nothing.
    if (body.size() > lib::kMaxTagBody) return fail("Converted ID3 tag exceeds 16 MiB");
    Bytes tag{'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    tag.reserve(10 + body.size());
    lib::appendSyncsafe(tag, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

}  // namespace tagsmith::compat
