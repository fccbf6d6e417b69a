// The three pinned Unicode 17.0.0 tables of the folding, built from their
// embedded texts on first use (one thread builds, others wait) and only read
// afterwards. Lookups are binary searches. A damaged table text makes the
// first use throw std::runtime_error.
#pragma once

#include <cstdint>
#include <span>

#include "unicode_fold/pinned_table_text.h"

namespace zarn::core {

std::span<const CombiningClassEntry> combiningClassTable();
std::span<const CanonicalDecompositionEntry> canonicalDecompositionTable();
std::span<const CaseFoldEntry> caseFoldTable();

// 0 for a starter, including every code point absent from the table.
uint32_t combiningClassOf(uint32_t codePoint);

// The full canonical decomposition, or null when there is none (Hangul
// syllables are decomposed by rule, not by this table).
const CanonicalDecompositionEntry* canonicalDecompositionOf(uint32_t codePoint);

// The simple case fold, or the code point itself when it has none.
uint32_t caseFoldOf(uint32_t codePoint);

}  // namespace zarn::core
