// A new picture of an edit document, and the check that a picture can be
// previewed: PNG or JPEG, 1 to 4096 pixels a side, at most 16,000,000 pixels.
#pragma once

#include <cstdint>
#include <string>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::rich {

struct PictureRecord {
    std::string mime;
    uint8_t type = 0;
    std::string description;
    Bytes data;
};

inline constexpr size_t kMaxPictureBytes = 8388608;

Outcome<PictureRecord> parse_picture_edit(const structured::Value& entry);
bool picture_within_bounds(ByteSpan data, const std::string& mime);

// Width and height of a PNG or JPEG as the bounds check reads them.
struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;  // bits per pixel
};
std::optional<PictureSize> picture_size(ByteSpan data, const std::string& mime);

}  // namespace tagsmith::rich
