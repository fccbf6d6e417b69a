// The generic item keys of inspection documents ("raw" record keys), and
// the names the general audio tag reader (TagLib's property map, Vorbis
// comment field names alike) gives them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tagsmith::media {

extern const std::array<std::string_view, 109> kGenericKeyNames;

// The generic key name of a reader property ("TITLE" is TrackTitle), compared
// ignoring ASCII case as Vorbis field names are; the property name itself
// when it has no generic key.
std::string genericKeyName(std::string_view property);

// Whether the property has a generic key.
bool hasGenericKey(std::string_view property);

}  // namespace tagsmith::media
