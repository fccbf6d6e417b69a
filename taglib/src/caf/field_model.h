// The rich field model over CAF Information entries: which native keys
// stand for each of the 22 summary fields, the comma form of several
// values, when a field's current value may be edited and which custom
// names are allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "caf/caf_file.h"
#include "failure/outcome.h"

namespace tagsmith::caf {

struct CafField {
    const char* name;
    std::vector<const char*> keys;  // the first is the key written
    bool multiple;
};

const std::vector<CafField>& caf_fields();
// Null for a name outside the table.
const CafField* find_field(std::string_view name);

// The Keys read of every field in table order.
const std::vector<std::string>& reserved_custom_names();

const std::vector<const char*>& candidate_keys(std::string_view field);

// Entries with a valid UTF-8 key equal to one of the field's keys.
std::vector<const CafInfoEntry*> matching_entries(const CafInformation& info, std::string_view field);

std::vector<std::string> split_values(std::string_view value, bool multiple);

// The field's values when they may be edited, else why not.
Outcome<std::vector<std::string>> field_values(const CafFile& file, std::string_view field);

Status check_custom_name(std::string_view name);

// A valid UTF-8 key that begins with a dot: its value is never shown.
bool is_private_key(const std::string& key);

}  // namespace tagsmith::caf
