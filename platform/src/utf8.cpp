/*
 * Walks a text from the left and stops at the first byte that does not begin a complete, valid
 * sequence; the distance walked is the valid prefix. A text is valid when that prefix is all of
 * it, so an empty one is valid.
 */
#include "zarn/platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace zarn::platform {

size_t validUtf8Prefix(const char* text, size_t length) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        // Most texts are ASCII: skip eight bytes at a time while none has the top bit.
        while (end - p >= 8) {
            uint64_t block;
            // Copied because p may be unaligned. Byte order does not matter, as the mask tests the
            // same bit in each byte.
            std::memcpy(&block, p, 8);
            if (block & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        size_t need;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        // C0 and C1 could begin only overlong forms, so they reach the final else, as do stray
        // continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;        // overlong
            else if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;        // overlong
            else if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            break;
        }
        // The lead byte counts too: E2 82 at the end leaves 2 bytes with a need of 2, so the walk
        // stops before E2.
        if (static_cast<size_t>(end - p) <= need) break;
        // ED A0 80 would be a surrogate: high is 9F here, so A0 is refused.
        if (p[1] < low || p[1] > high) break;
        bool continued = true;
        for (size_t i = 2; i <= need; ++i)
            if ((p[i] & 0xC0) != 0x80) continued = false;
        if (!continued) break;
        p += need + 1;
    }
    return static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(text));
}

bool isValidUtf8(const char* text, size_t length) noexcept { return validUtf8Prefix(text, length) == length; }

}  // namespace zarn::platform
