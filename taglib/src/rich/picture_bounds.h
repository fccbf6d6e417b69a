// Whether picture bytes are a PNG or JPEG the editors can preview: the
// dimensions come from the PNG header or the first JPEG frame header.
#pragma once

#include <string_view>

#include "lib/bytes.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxPictureBytes = 8388608;

// "image/png" or "image/jpeg" (exactly), 1-4096 pixels a side and at most
// 16,000,000 pixels. Any other MIME text is false.
bool pictureWithinBounds(ByteSpan data, std::string_view mime);

}  // namespace tagsmith::rich
