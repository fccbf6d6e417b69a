// Character rules of the smart rename rules: title case and removing the
// characters a rule lists.
#pragma once

#include <string>
#include <string_view>

namespace tagsmith::smart_names {

// Upper case at the start of each word, lower case elsewhere, by the pinned
// Unicode tables (full mappings: "ß" upper-cases to "SS"); a word goes on
// through letters, digits and the apostrophe ("don't STOP-me" becomes
// "Don't Stop-Me").
std::string title_case(std::string_view text);

// The characters of text that do not occur in removeChars, compared by code point.
std::string remove_characters(std::string_view text, std::string_view removeChars);

}  // namespace tagsmith::smart_names
