// The "raw" and "artwork" lists of an inspection document built from a tag
// of the general audio tag reader, one record per item or picture.
#pragma once

#include <cstddef>
#include <vector>

#include "media/generic_tag.h"
#include "structured/value.h"

namespace tagsmith::media {

inline constexpr size_t kMaxRawItemValueCharacters = 1024;

// {"key", "value"}: the first 1024 characters of a text, else "[non-text]";
// at most limit records. No tag gives none.
std::vector<structured::Value> collect_raw_item_records(const GenericTag* tag, size_t limit);

// The picture entries of rich::picture_json, numbered from 0 in stored order.
std::vector<structured::Value> collect_artwork_records(const GenericTag* tag);

}  // namespace tagsmith::media
