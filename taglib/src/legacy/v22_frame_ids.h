// ID3v2.2 three-character frame identifiers and their ID3v2.3 names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tagsmith::legacy {

// The four-character identifier, or nothing for an identifier v2.3 has no name for.
std::optional<std::string> v22FrameId(std::string_view id);

}  // namespace tagsmith::legacy
