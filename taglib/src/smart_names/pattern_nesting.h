// How deeply a regular expression nests, counted before the engine sees
// it: groups, repetitions, bracketed classes, and concatenations and
// alternations of more than one piece each add a level.
#pragma once

#include <cstddef>
#include <string_view>

namespace tagsmith::smart_names {

size_t pattern_nesting_depth(std::string_view pattern);

}  // namespace tagsmith::smart_names
