/*
 * Validates the extended header at the start of a tag body and returns its length, its CRC if it
 * has one, and notes on what the target will lack. parseExtendedHeader guarantees six readable
 * bytes and then picks the layout by version; the two layouts count their size differently.
 * Without an extended header the result is a default value and the body is not read.
 */
#include "legacy/extended_header.h"

#include <cstdio>

#include "lib/syncsafe.h"

namespace tagsmith::legacy {

namespace {

uint32_t bigEndian32(ByteSpan b) {
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

Outcome<ExtendedHeaderInfo> version3(ByteSpan body, ExtendedHeaderInfo info) {
    const uint32_t size = bigEndian32(body);
    // In v2.3 the size leaves out its own four bytes, so 6 occupies 10 bytes and 10 occupies 14.
    // Only these two values reach the addition, so it cannot wrap.
    if ((size != 6 && size != 10) || body.size() < size + 4) return fail("Invalid v2.3 extended header size");
    const bool crc = body[4] == 0x80 && body[5] == 0;
    // The CRC flag and the size must agree: 0x80 with size 10, no flags with size 6.
    if (!(size == 10 ? crc : body[4] == 0 && body[5] == 0)) return fail("Invalid v2.3 extended flags/CRC");
    info.paddingSize = bigEndian32(body.subspan(6, 4));
    if (size == 10) info.crc = bigEndian32(body.subspan(10, 4));
    info.length = size + 4;
    return info;
}

Outcome<ExtendedHeaderInfo> version4(ByteSpan body, ExtendedHeaderInfo info) {
    auto declared = lib::parseSyncsafeSize(body.first(4));
    if (!declared) return declared.failure();
    const uint32_t size = *declared;
    const uint8_t flags = body[5];
    // Here the size includes itself. The mask 0x8F refuses every flag bit except the three handled
    // below.
    if (size < 6 || size > body.size() || body[4] != 1 || (flags & 0x8F)) return fail("Invalid v2.4 extended header");
    size_t at = 6;
    struct FlagData {
        uint8_t bit;
        uint8_t length;
    };
    // The data blocks follow in this bit order, each behind its own length byte. With all three
    // flags the header is 6+1+6+2=15 bytes.
    for (FlagData flag : {FlagData{0x40, 0}, FlagData{0x20, 5}, FlagData{0x10, 1}}) {
        if (!(flags & flag.bit)) continue;
        if (at >= body.size() || body[at] != flag.length || at + 1 + flag.length > size) return fail("Invalid extended flag data");
        ByteSpan data = body.subspan(at + 1, flag.length);
        if (flag.bit == 0x20) {
            // Five bytes of seven bits make 35, so the first may hold only four: 4+28=32 bits.
            if (data[0] > 0x0F || (data[1] | data[2] | data[3] | data[4]) & 0x80) return fail("Invalid syncsafe CRC");
            info.crc = static_cast<uint32_t>(data[0]) << 28 | static_cast<uint32_t>(data[1]) << 21 | static_cast<uint32_t>(data[2]) << 14 |
                       static_cast<uint32_t>(data[3]) << 7 | data[4];
        } else if (flag.bit == 0x10) {
            char note[64];
            std::snprintf(note, sizeof note, "Target removes original tag restrictions 0x%02x", data[0]);
            info.notes.emplace_back(note);
        }
        at += 1 + flag.length;
    }
    if (at != size) return fail("Unexpected extended-header data");
    // Tested last, so a malformed header gets its own error before a well-formed update tag is
    // refused.
    if (flags & 0x40) return fail("Update tags require complete multi-tag resolution before conversion");
    info.length = size;
    return info;
}

}  // namespace

Outcome<ExtendedHeaderInfo> parseExtendedHeader(ByteSpan body, int version, bool present) {
    if (!present) return ExtendedHeaderInfo{};
    if (body.size() <= 5) return fail("Truncated extended header");
    ExtendedHeaderInfo info;
    info.notes.emplace_back("Extended header is removed from the ordinary target");
    // Any version other than 3 is read with the v2.4 layout.
    return version == 3 ? version3(body, std::move(info)) : version4(body, std::move(info));
}

}  // namespace tagsmith::legacy
