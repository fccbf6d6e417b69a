/*
 * Reads the ten header bytes and gives the length of the whole container, with 0 for a buffer that
 * has no ID3 mark and a failure for a tag that breaks the header rules.
 */
#include "legacy/legacy_header.h"

#include "lib/id3_header.h"
#include "lib/syncsafe.h"

namespace tagsmith::legacy {

Outcome<uint64_t> parseLegacyHeader(ByteSpan b) {
    if (!lib::beginsWithId3(b)) return uint64_t{0};
    if (b.size() < 10) return fail("Truncated ID3 header");
    const uint8_t version = b[3];
    if (version < 2 || version > 4 || b[4] != 0) return fail("Unsupported ID3 version/revision");
    const uint8_t flags = b[5];
    if (version == 2) {
        if (flags & 0x3F) return fail("Reserved ID3 header flags");
        if (flags & 0x40) return fail("ID3v2.2 compression has no standardized scheme");
    } else if (version == 3) {
        if (flags & 0x1F) return fail("Reserved ID3 header flags");
    } else if (flags & 0x0F) {
        return fail("Reserved ID3 header flags");
    }
    auto size = lib::parseSyncsafeSize(b.subspan(6, 4));
    if (!size) return size.failure();
    if (*size > lib::kMaxTagBody) return fail("ID3 tag exceeds 16 MiB");
    const bool footer = version == 4 && (flags & 0x10);
    // The size field counts neither header nor footer: size 100 with a v2.4 footer gives 100 + 10
    // + 10 = 120.
    return uint64_t{*size} + 10 + (footer ? 10 : 0);
}

}  // namespace tagsmith::legacy
