// The inspection document of an ASF header: fields, custom attributes,
// pictures, every attribute raw, and what an edit may change.
#pragma once

#include <string>

#include "asf/asf_object.h"
#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::asf {

// Fails only with "ASF exceeds 64 pictures".
Outcome<structured::Value> inspect(const AsfHeader& header);

// A zero-terminated UTF-16LE string of a WM/Picture value from cursor, at
// any byte offset; the cursor moves past the zero unit.
Outcome<std::string> read_picture_string(ByteSpan value, size_t& cursor);

}  // namespace tagsmith::asf
