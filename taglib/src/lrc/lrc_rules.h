// The record rules of line-timed LRC shared by parsing and formatting:
// timestamps, text limits, metadata tags, the offset tag and cue lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::lrc {

inline constexpr size_t kDocumentLimit = 262144;
inline constexpr size_t kMaxCues = 4096;
inline constexpr size_t kMaxTimestampsPerLine = 4096;
inline constexpr size_t kMaxMetadataTags = 128;
inline constexpr size_t kCueTextLimit = 65536;
inline constexpr size_t kTextTotalLimit = 65536;
inline constexpr size_t kMetadataValueLimit = 1024;

// "mm:ss" with an optional fraction of 1 to 3 digits; nothing when s is not one.
std::optional<uint32_t> parse_timestamp(std::string_view s);

// At most limit bytes and no line feed, carriage return or NUL.
Status check_text_limits(std::string_view text, size_t limit);

struct MetadataEntry {
    std::string_view key;
    std::string_view value;
};

// The views point into entry.
Outcome<MetadataEntry> validate_metadata_entry(const structured::Value& entry);

// The entries that pass validate_metadata_entry and whose key is "offset"
// in any ASCII letter case, in order; refused entries are passed over.
std::vector<MetadataEntry> collect_offset_tags(std::span<const structured::Value> entries);

// The single offset tag's value; two or more are refused.
Outcome<std::optional<int32_t>> resolve_offset(std::span<const structured::Value> entries);

Status validate_cues(std::span<const structured::Value> cues);

// The checks of validate_cues that need only the count, and those that need
// only a cue's text; total is the running sum of the texts.
Status check_cue_count(size_t count);
Status check_cue_text(std::string_view text, size_t& total);

}  // namespace tagsmith::lrc
