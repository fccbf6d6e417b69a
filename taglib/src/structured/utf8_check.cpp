/*
 * Walks the buffer once, skipping ASCII eight bytes at a time and checking other sequences byte by
 * byte. The first byte fixes the width and the range of the second, which keeps out overlong
 * forms, surrogates and values above U+10FFFF. The walk stops at the first fault, and the message
 * tells whether a wrong byte or the end of the buffer was met.
 */
#include "structured/utf8_check.h"

#include <cstdint>

namespace tagsmith::structured {

namespace {

bool continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> utf8Problem(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t index = 0;
    while (index < size) {
        // Runs of ASCII are the common case.
        while (index + 8 <= size) {
            // The copy avoids an unaligned read, and the mask tests the top bit of all eight
            // bytes, so byte order does not matter.
            uint64_t block;
            __builtin_memcpy(&block, data + index, 8);
            if (block & 0x8080808080808080ULL) break;
            index += 8;
        }
        if (index >= size) break;
        const uint8_t first = data[index];
        if (first < 0x80) {
            ++index;
            continue;
        }
        // The length of a bad sequence is its longest valid prefix, at least one byte.
        auto invalid = [&](size_t length) {
            return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
                   std::to_string(index);
        };
        auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(index); };
        size_t width = 0;
        // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so
        // they all fail here with length 1.
        if (first >= 0xC2 && first <= 0xDF) width = 2;
        else if (first >= 0xE0 && first <= 0xEF) width = 3;
        else if (first >= 0xF0 && first <= 0xF4) width = 4;
        else return invalid(1);
        if (index + 1 >= size) return incomplete();
        const uint8_t second = data[index + 1];
        if (width == 2) {
            if (!continuation(second)) return invalid(1);
            index += 2;
            continue;
        }
        bool secondOk;
        if (width == 3) {
            // E0 80 80 would be an overlong form and ED A0 80 the surrogate U+D800; both are
            // refused at the second byte.
            secondOk = (first == 0xE0) ? (second >= 0xA0 && second <= 0xBF)
                       : (first == 0xED) ? (second >= 0x80 && second <= 0x9F)
                                         : continuation(second);
        } else {
            secondOk = (first == 0xF0) ? (second >= 0x90 && second <= 0xBF)
                       : (first == 0xF4) ? (second >= 0x80 && second <= 0x8F)
                                         : continuation(second);
        }
        if (!secondOk) return invalid(1);
        if (index + 2 >= size) return incomplete();
        // E2 82 41 ends here with length 2, as 41 cannot continue E2 82. The same E2 82 at the end
        // of the buffer is incomplete instead.
        if (!continuation(data[index + 2])) return invalid(2);
        if (width == 3) {
            index += 3;
            continue;
        }
        if (index + 3 >= size) return incomplete();
        if (!continuation(data[index + 3])) return invalid(3);
        index += 4;
    }
    return std::nullopt;
}

}  // namespace tagsmith::structured
