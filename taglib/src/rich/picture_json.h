// The picture entry of every inspection document.
#pragma once

#include <cstdint>
#include <string>

#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::rich {

// "mime", "type", "description", "data" (Base64), "sourceIndex", "readOnly";
// read-only above 8 MiB or when the editors could not preview it.
structured::Value picture_json(const std::string& mime, uint8_t type, const std::string& description, ByteSpan data,
                               uint64_t sourceIndex);

// The entry of a picture frame that cannot be read: nothing of it is shown.
structured::Value placeholderPictureJson(uint64_t sourceIndex);

}  // namespace tagsmith::rich
