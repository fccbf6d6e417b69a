// Filters over (name, value) pairs of custom fields and Vorbis comments,
// applied before an edit adds the new pairs of a field. Kept pairs keep
// their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tagsmith::media {

struct TextPair {
    std::string name;
    std::string value;
};

// Drops the pairs whose name equals name ignoring ASCII case.
std::vector<TextPair> drop_pairs_named(std::vector<TextPair> pairs, std::string_view name);

// Drops the Vorbis comment pairs whose field name maps to the generic key;
// names of another key or of none stay.
std::vector<TextPair> drop_vorbis_pairs_for_key(std::vector<TextPair> pairs, std::string_view genericKey);

}  // namespace tagsmith::media
