// The "--format json|gcf|auto" option that the console tools read from
// their argument lists. Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure/outcome.h"

namespace zarn::automation {

inline constexpr const char* kFormatOptionMessage = "--format requires json, gcf or auto";

// Takes the first "--format" and its value out of `arguments` and gives the
// chosen format (the tag library's structured format number), or
// `defaultFormat` when there is none. A later "--format" stays an ordinary
// argument. Fails, leaving `arguments` as they were, when the value is
// missing or not exactly one of the three words.
tagsmith::Outcome<uint32_t> takeFormatOption(std::vector<std::string>& arguments, uint32_t defaultFormat);

}  // namespace zarn::automation
