// Unicode letter case from the pinned Unicode 17.0.0 tables this library
// carries (never the system's): full mappings, which may yield several
// code points (U+00DF upper-cases to "SS"), without language rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagsmith::unicode {

// The mapping of one code point, appended as UTF-8.
void appendLowerCase(std::string& out, uint32_t codePoint);
void appendUpperCase(std::string& out, uint32_t codePoint);

// The mapping of a whole valid UTF-8 text; lower case applies the
// final-sigma rule, so a capital sigma that ends a word becomes U+03C2.
std::string toLowerCase(std::string_view text);
std::string toUpperCase(std::string_view text);

// Alphabetic, or of a Number general category.
bool isAlphanumeric(uint32_t codePoint);

}  // namespace tagsmith::unicode
