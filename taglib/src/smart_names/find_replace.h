// Find and replace of the smart rename rules: a literal text or a regular
// expression (RE2, within fixed memory and nesting limits), replacements
// with "$1", "${name}" and "$$", every match or only the first.
#pragma once

#include <string>
#include <string_view>

#include <re2/re2.h>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::smart_names {

// The name after the "find", "replace", "regex", "matchCase" and
// "firstOnly" rules; unchanged when "find" is empty.
Outcome<std::string> find_replace(std::string_view name, const structured::Value& rules);

// Every reference of a regex replacement names a group of pattern.
Status check_replacement(std::string_view replacement, const RE2& pattern);

}  // namespace tagsmith::smart_names
