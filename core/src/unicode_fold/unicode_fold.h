// Pinned Unicode folding: a name's form for comparison in which letter case
// and precomposed versus decomposed spellings no longer differ (NFD, simple
// case folding, NFD again, from the Unicode 17.0.0 tables this library
// carries, never from the system's Unicode support). Nothing is composed or
// removed; compatibility forms stay distinct. Folds serve only to compare:
// callers keep and show the names as given.
//
// Pure and thread-safe. Every input has a fold; the only exceptions are
// std::runtime_error for a damaged table or a defect here (and allocation
// failures), which the calling library entry must catch.
#pragma once

#include <string>
#include <string_view>

namespace zarn::core {

// The fold of any bytes: well-formed UTF-8 is folded, every byte outside a
// well-formed sequence stays as it is, in its place.
std::string fold_bytes(std::string_view bytes);

// The fold of valid UTF-8 text; the result is valid UTF-8.
std::string fold_text(std::string_view text);

// Canonical decomposition and canonical ordering only (NFD), keeping bytes
// outside well-formed UTF-8 as they are.
std::string canonical_decompose(std::string_view bytes);

}  // namespace zarn::core
