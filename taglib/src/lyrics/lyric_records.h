// The lyric records of an ID3v2 tag's USLT and SYLT frames. A frame that
// does not read safely becomes a protected record that an edit must send
// back unchanged; it is never decoded into editable data.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::lyrics {

inline constexpr size_t kMaxLyricRecords = 64;
inline constexpr size_t kMaxLyricFrameBody = 279552;
inline constexpr size_t kMaxCues = 4096;
inline constexpr uint8_t kMillisecondTimestamps = 2;

// {"records", "writable", "limited", "recordCount"}. Never fails.
structured::Value validate_records(const lib::ParsedId3Tag& tag);

// kind, language and description, compared byte for byte.
using RecordIdentity = std::array<std::string, 3>;

// Nothing when one of the three is missing or not text (every opaque record).
std::optional<RecordIdentity> record_identity(const structured::Value& record);

// Three ASCII letters ("XXX" when unknown).
bool isLanguageCode(std::string_view text);

// The highest SYLT content type byte of the tag version.
inline uint64_t maxContentType(int version) { return version == 3 ? 6 : 8; }

}  // namespace tagsmith::lyrics
