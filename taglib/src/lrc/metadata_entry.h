// One metadata tag of an LRC document ({"key", "value"}), checked before it
// is written as "[key:value]" or read for the time offset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::lrc {

inline constexpr size_t kMetadataValueLimit = 1024;

// At most limit bytes, no line feed, carriage return or NUL.
Status check_text_limits(std::string_view text, size_t limit);

struct MetadataTag {
    std::string key;
    std::string value;
};

// Exactly "key" and "value", both texts; a key of 1-64 letters, digits,
// "_" or "-", not all digits; a value without brackets; an "offset" value
// a signed 32-bit integer.
Outcome<MetadataTag> validate_metadata_entry(const structured::Value& entry);

}  // namespace tagsmith::lrc
