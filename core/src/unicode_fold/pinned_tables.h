// The three pinned Unicode 17.0.0 tables of the folding, built from their
// embedded texts on first use (one thread builds, others wait) and only read
// afterwards. A damaged table text makes the first use throw
// std::runtime_error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "unicode_fold/pinned_table_text.h"

namespace zarn::core {

// Entries sorted by code point, found by binary search. For every block of
// 256 code points the table knows where its entries start, so a lookup
// searches only its own block, and the blocks of most scripts are empty.
template <typename Entry>
class PinnedTable {
public:
    explicit PinnedTable(std::vector<Entry> entries) : entries_(std::move(entries)), blockStart_(kBlocks + 1) {
        size_t at = 0;
        for (uint32_t block = 0; block < kBlocks; ++block) {
            while (at < entries_.size() && entries_[at].codePoint < (block << kBlockBits)) ++at;
            blockStart_[block] = static_cast<uint32_t>(at);
        }
        // Entries past the Unicode range (only in a damaged text) fall in the last block.
        blockStart_[kBlocks] = static_cast<uint32_t>(entries_.size());
    }

    std::span<const Entry> entries() const { return entries_; }

    const Entry* find(uint32_t codePoint) const {
        uint32_t block = std::min(codePoint >> kBlockBits, kBlocks - 1);
        const Entry* first = entries_.data() + blockStart_[block];
        const Entry* last = entries_.data() + blockStart_[block + 1];
        if (first == last) return nullptr;
        const Entry* at = std::lower_bound(first, last, codePoint,
                                           [](const Entry& entry, uint32_t cp) { return entry.codePoint < cp; });
        return at != last && at->codePoint == codePoint ? at : nullptr;
    }

private:
    static constexpr uint32_t kBlockBits = 8;
    static constexpr uint32_t kBlocks = 0x110000 >> kBlockBits;
    std::vector<Entry> entries_;
    std::vector<uint32_t> blockStart_;
};

// Each built at its first call.
const PinnedTable<CombiningClassEntry>& combiningClassTable();
const PinnedTable<CanonicalDecompositionEntry>& canonicalDecompositionTable();
const PinnedTable<CaseFoldEntry>& caseFoldTable();

}  // namespace zarn::core
