#include "media_scan/media_path_order.h"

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
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        return rank(static_cast<unsigned char>(a[i])) < rank(static_cast<unsigned char>(b[i]));
    }
    return a.size() < b.size();
}

}  // namespace zarn::core
