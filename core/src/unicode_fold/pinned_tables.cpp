#include "unicode_fold/pinned_tables.h"

#include <algorithm>
#include <vector>

namespace zarn::core {
namespace {

constexpr char kCombiningClassText[] =
#include "unicode_fold/combining_class_table.inc"
    ;

constexpr char kCanonicalDecompositionText[] =
#include "unicode_fold/canonical_decomposition_table.inc"
    ;

constexpr char kCaseFoldText[] =
#include "unicode_fold/case_fold_table.inc"
    ;

// Binary search over a table sorted by code point; null when absent.
template <typename Entry>
const Entry* find(std::span<const Entry> table, uint32_t codePoint) {
    if (table.empty() || codePoint < table.front().codePoint || codePoint > table.back().codePoint)
        return nullptr;
    auto at = std::lower_bound(table.begin(), table.end(), codePoint,
                               [](const Entry& entry, uint32_t cp) { return entry.codePoint < cp; });
    return at != table.end() && at->codePoint == codePoint ? &*at : nullptr;
}

}  // namespace

std::span<const CombiningClassEntry> combiningClassTable() {
    static const std::vector<CombiningClassEntry> table = readCombiningClassText(kCombiningClassText);
    return table;
}

std::span<const CanonicalDecompositionEntry> canonicalDecompositionTable() {
    static const std::vector<CanonicalDecompositionEntry> table =
        readCanonicalDecompositionText(kCanonicalDecompositionText);
    return table;
}

std::span<const CaseFoldEntry> caseFoldTable() {
    static const std::vector<CaseFoldEntry> table = readCaseFoldText(kCaseFoldText);
    return table;
}

uint32_t combiningClassOf(uint32_t codePoint) {
    const CombiningClassEntry* entry = find(combiningClassTable(), codePoint);
    return entry ? entry->combiningClass : 0;
}

const CanonicalDecompositionEntry* canonicalDecompositionOf(uint32_t codePoint) {
    return find(canonicalDecompositionTable(), codePoint);
}

uint32_t caseFoldOf(uint32_t codePoint) {
    const CaseFoldEntry* entry = find(caseFoldTable(), codePoint);
    return entry ? entry->folded : codePoint;
}

}  // namespace zarn::core
