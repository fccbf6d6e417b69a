// The schema of a DJ profile's settings, checked stage by stage over the
// flattened node array without building a tree: children are found by
// following the end indices, so every stage is linear in the nodes.
#pragma once

#include <cstdint>
#include <string>

#include "zarn/profile_import.h"

namespace zarn::core {

// The first problem of the settings in stage order, joined with the label;
// empty when the settings may be applied. The nodes must already have
// passed the entry's structure checks.
std::u16string checkProfileSettings(const ProfileSettingsNode* nodes, uint64_t count, const int32_t* limits,
                                    std::u16string_view label);

}  // namespace zarn::core
