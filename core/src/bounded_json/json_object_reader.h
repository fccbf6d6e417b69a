// Reads the top-level object of one bounded document and collects a chosen
// set of members at once, for readers of small fixed documents.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/admission.h"

namespace zarn::core {

struct JsonObjectMember {
    std::string name;  // decoded
    uint64_t valueOffset = 0;
    uint64_t valueLength = 0;
};

// One entry per wanted name that occurs, in order of first occurrence; a
// repeated name keeps its last value. Reason 6 for a document over 1 MiB or
// nesting deeper than 32; reason 10 for anything that is not UTF-8 holding
// exactly one object (bytes after the object included).
AdmissionResult readJsonObjectMembers(std::string_view document, std::span<const std::string_view> wanted,
                                      std::vector<JsonObjectMember>& members);

}  // namespace zarn::core
