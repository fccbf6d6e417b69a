// The last 24 bytes of a key map: a format mark, the key count and the
// address of the root node, the numbers little endian.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zarn::indexer::keymap::raw {

inline constexpr uint64_t kMaxKeyLength = 65536;
inline constexpr uint64_t kFooterSize = 24;

struct Footer {
    uint64_t keyCount = 0;
    uint64_t root = 0;
};

void writeFooter(std::vector<uint8_t>& out, const Footer& footer);
// Reads the footer of `size` bytes; none when too short or the mark differs.
std::optional<Footer> readFooter(const uint8_t* bytes, uint64_t size) noexcept;

}  // namespace zarn::indexer::keymap::raw
