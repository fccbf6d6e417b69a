// Readers of the pinned Unicode table texts. Each table is carried as text
// (one "{...}," line per entry, "//" comment lines first) and read once at
// its first use. A text that cannot be read is a damaged build, not bad
// input: the readers throw std::runtime_error naming the table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn::core {

struct CombiningClassEntry {
    uint32_t codePoint;
    uint32_t combiningClass;
};

// Slots after the last code point of the decomposition hold 0.
struct CanonicalDecompositionEntry {
    uint32_t codePoint;
    std::array<uint32_t, 4> slots;
};

struct CaseFoldEntry {
    uint32_t codePoint;
    uint32_t folded;
};

// Entries are kept in text order; the texts list them in ascending code
// point order and the lookups rely on that.
std::vector<CombiningClassEntry> readCombiningClassText(std::string_view text);
std::vector<CanonicalDecompositionEntry> readCanonicalDecompositionText(std::string_view text);
std::vector<CaseFoldEntry> readCaseFoldText(std::string_view text);

}  // namespace zarn::core
