// The extended header of an ID3v2.3 or ID3v2.4 tag, checked strictly: its
// size, flags, padding size, CRC and restrictions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::legacy {

struct ExtendedHeaderInfo {
    std::optional<uint32_t> paddingSize;  // only ID3v2.3 declares one
    std::optional<uint32_t> crc;
    std::vector<std::string> notes;
    size_t length = 0;  // where the frames begin within the tag body
};

// body is the (decoded) tag body behind the 10-byte header; present is the
// extended-header bit of a version 3 or 4 header.
Outcome<ExtendedHeaderInfo> parseExtendedHeader(ByteSpan body, int version, bool present);

}  // namespace tagsmith::legacy
