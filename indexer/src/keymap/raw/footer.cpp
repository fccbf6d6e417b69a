/*
 * Stores the footer field by field through byte shifts, so its form depends on neither struct
 * layout nor host byte order.
 */
#include "keymap/raw/footer.h"

#include <cstring>

namespace zarn::indexer::keymap::raw {
namespace {

// Must stay 8 bytes long: readFooter takes the numbers at offsets 8 and 16.
constexpr char kMark[8] = {'z', 'a', 'r', 'n', 'k', 'm', '0', '1'};

void put(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get(const uint8_t* p) noexcept {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(p[i]) << (8 * i);
    return value;
}

}  // namespace

void writeFooter(std::vector<uint8_t>& out, const Footer& footer) {
    out.insert(out.end(), kMark, kMark + sizeof kMark);
    put(out, footer.keyCount);
    put(out, footer.root);
}

std::optional<Footer> readFooter(const uint8_t* bytes, uint64_t size) noexcept {
    // Shorter input would put the footer's start before the first byte.
    if (size < kFooterSize) return std::nullopt;
    const uint8_t* footer = bytes + size - kFooterSize;
    if (std::memcmp(footer, kMark, sizeof kMark) != 0) return std::nullopt;
    return Footer{get(footer + 8), get(footer + 16)};
}

}  // namespace zarn::indexer::keymap::raw
