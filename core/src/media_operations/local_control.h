// Core side of the local control channel's checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarn/local_control.h"

namespace zarn::core {

// The frame verdict for a receive buffer; a refused call reads as a bad
// frame header (kind 3).
DataFrameVerdict parseDataFrame(std::string_view buffer, uint64_t maximum) noexcept;

struct LocalCommand {
    bool accepted = false;
    std::u16string text;  // the cleaned command, kept only when accepted
};

// Matches the token and cleans the command cut to `capacity` units. A count
// coming back larger than the room reserved throws std::runtime_error.
LocalCommand checkLocalCommand(std::u16string_view presentedToken, std::u16string_view expectedToken,
                               std::u16string_view command, uint64_t capacity);

int32_t parseResponseFormat(std::u16string_view text) noexcept;

}  // namespace zarn::core
