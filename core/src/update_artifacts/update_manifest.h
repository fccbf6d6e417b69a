// Core side of the update manifest checks: the chosen artifact's numbers,
// which artifact fits this computer, and the manifest's identity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/update.h"

namespace zarn::core {

// Code 0, 3 or 4 with the whole-number size; a refused call reads as 3.
UpdateArtifactNumbers checkArtifactNumbers(double size, uint32_t urlFacts, std::string_view sha256) noexcept;

// (platform, architecture) pairs in manifest order; see
// zarn_lib_update_artifact_select for the answers.
int64_t selectUpdateArtifact(const std::vector<std::pair<std::string, std::string>>& artifacts,
                             std::string_view platform, std::string_view architecture, bool manifestIsPackage);

uint32_t checkManifestIdentity(std::string_view product, std::string_view channel, std::string_view expectedChannel,
                               std::string_view version, std::string_view minimumVersion, uint32_t facts) noexcept;

}  // namespace zarn::core
