/*
 * Embeds the three table texts at compile time and parses each one separately when its accessor is
 * first called. The tables are function-local statics, so if a reader throws, that table stays
 * unbuilt and the next call parses the text again.
 */
#include "unicode_fold/pinned_tables.h"

namespace zarn::core {
namespace {

// The included file supplies the string literal that initialises this array.
constexpr char kCombiningClassText[] =
#include "unicode_fold/combining_class_table.inc"
    ;

constexpr char kCanonicalDecompositionText[] =
#include "unicode_fold/canonical_decomposition_table.inc"
    ;

constexpr char kCaseFoldText[] =
#include "unicode_fold/case_fold_table.inc"
    ;

}  // namespace

const PinnedTable<CombiningClassEntry>& combiningClassTable() {
    static const PinnedTable<CombiningClassEntry> table(readCombiningClassText(kCombiningClassText));
    return table;
}

const PinnedTable<CanonicalDecompositionEntry>& canonicalDecompositionTable() {
    static const PinnedTable<CanonicalDecompositionEntry> table(
        readCanonicalDecompositionText(kCanonicalDecompositionText));
    return table;
}

const PinnedTable<CaseFoldEntry>& caseFoldTable() {
    static const PinnedTable<CaseFoldEntry> table(readCaseFoldText(kCaseFoldText));
    return table;
}

}  // namespace zarn::core
