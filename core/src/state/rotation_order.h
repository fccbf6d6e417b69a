// The rotation kept as linked records, turned into turn order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/state.h"

namespace zarn::core {

// The singer ids in turn order, or none when the links are refused (target
// RotationOrder recorded). Throws std::runtime_error when the checked entry
// answers with an order that contradicts the links.
std::optional<std::vector<int32_t>> orderRotation(const std::vector<zarn_rotation_link>& links);

}  // namespace zarn::core
