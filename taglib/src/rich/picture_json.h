// The one builder of picture entries of inspection documents.
#pragma once

#include <cstdint>
#include <string>

#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::rich {

// "mime", "type", "description", "data" (Base64), "sourceIndex", "readOnly":
// read-only above 8 MiB or when the picture cannot be previewed.
structured::Value picture_json(const std::string& mime, uint8_t type, const std::string& description, ByteSpan data,
                               uint64_t sourceIndex);

}  // namespace tagsmith::rich
