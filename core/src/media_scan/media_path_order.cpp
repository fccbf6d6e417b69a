#include "media_scan/media_path_order.h"

#include <cstdint>
#include <cstring>

namespace zarn::core {
namespace {

// UTF-8 bytes order like code points; UTF-16 puts the characters of lead
// bytes EE and EF (U+E000..U+FFFF) after the four-byte ones (lead F0..F4),
// whose surrogates come first. At the first differing byte of two valid
// paths both bytes are leads or both continuations, so lifting EE and EF
// above F4 gives the UTF-16 order. The separator sorts below everything.
unsigned rank(unsigned char byte) noexcept {
    if (byte == '/') return 0;
    if (byte == 0xEE || byte == 0xEF) return byte + 0x110u;
    return byte + 1u;
}

}  // namespace

bool mediaPathLess(std::string_view a, std::string_view b) noexcept {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    // Paths of one tree share long beginnings: skip them a word at a time.
    size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    for (; i < common; ++i) {
        if (a[i] == b[i]) continue;
        return rank(static_cast<unsigned char>(a[i])) < rank(static_cast<unsigned char>(b[i]));
    }
    return a.size() < b.size();
}

}  // namespace zarn::core
