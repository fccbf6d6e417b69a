// The review and conversion of a whole read ID3v2 tag to ID3v2.3 or
// ID3v2.4: one decision entry per frame (a change, or an issue that lists
// the resolutions that would settle it), and the converted tag once every
// frame is decided. Nothing is written anywhere: the caller takes the bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::compat {

inline constexpr size_t kReportPageSize = 512;

struct ConversionPlan {
    structured::Value report;
    Bytes tag;  // the converted tag; empty unless the report is ready
};

// Fails only for option errors, a converted body above 16 MiB and a
// converted tag that does not read back; a frame's trouble is its issue.
Outcome<ConversionPlan> planConversion(const lib::ParsedId3Tag& tag, const structured::Value& options);

// "TXXX:" and the description, the id of any other text frame, "IPLS", or
// nothing: two output frames with one key would be duplicates.
std::optional<std::string> textFrameKey(std::string_view id, ByteSpan stored);

}  // namespace tagsmith::compat
