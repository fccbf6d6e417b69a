// Edits of a CAF file's Information entries and the rewrite of that one
// chunk; caf::apply_edits itself is declared with the other container seams
// (media/native_modules.h).
#pragma once

#include <string>
#include <vector>

#include "caf/caf_file.h"
#include "failure/outcome.h"

namespace tagsmith::caf {

// An empty value removes every entry of that key; otherwise the first entry
// of the key is replaced in place, or a new one appended.
void set_entry(CafInformation& info, const std::string& key, const std::string& value);

Outcome<std::string> join_values(const std::vector<std::string>& values);

const CafInfoEntry* find_entry(const CafInformation& info, const std::string& name);

bool info_equal(const CafInformation& left, const CafInformation& right);

}  // namespace tagsmith::caf
