// Core side of the DJ profile import checks used by the profile code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/profile_import.h"

namespace zarn::core {

struct ProfileSettingsVerdict {
    std::u16string message;  // empty when the settings may be applied
    bool admitted = false;   // false when the node structure itself was refused
};

ProfileSettingsVerdict validateProfileSettings(const std::vector<ProfileSettingsNode>& nodes,
                                               const std::array<int32_t, ZARN_PROFILE_LIMIT_COUNT>& limits,
                                               std::u16string_view label);

uint32_t classifyProfileFileHeader(uint32_t facts) noexcept;

// Positions of the venues with settings to import, at most 100.
std::vector<uint64_t> importableVenuePositions(const std::vector<uint8_t>& venueFlags);

}  // namespace zarn::core
