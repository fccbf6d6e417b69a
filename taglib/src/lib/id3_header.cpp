/*
 * Checks the ten header bytes in order and turns their size field into the length of the whole
 * tag.
 */
#include "lib/id3_header.h"

#include "lib/syncsafe.h"

namespace tagsmith::lib {

bool beginsWithId3(ByteSpan b) { return b.size() >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3'; }

Outcome<uint64_t> parseId3Header(ByteSpan b) {
    // Comes before the length check, so a two-byte buffer counts as no tag rather than a truncated
    // one.
    if (!beginsWithId3(b)) return uint64_t{0};
    if (b.size() < 10) return fail("Truncated ID3 header");
    if ((b[3] != 3 && b[3] != 4) || b[4] != 0) return fail("Unsupported ID3 version");
    if (b[5] != 0) return fail("ID3 header flags are unsupported; original file was preserved");
    auto size = parseSyncsafeSize(b.subspan(6, 4));
    if (!size) return size.failure();
    if (*size > kMaxTagBody) return fail("ID3 tag exceeds the 16 MiB limit");
    return uint64_t{*size} + 10;
}

}  // namespace tagsmith::lib
