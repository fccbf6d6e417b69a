// The escaping of texts for the core's hand-written JSON: a JSON string
// body (no quotes around it), sized first and allocated once, through the
// text codec under boundary target ByteEncoding.
#pragma once

#include <string>
#include <string_view>

#include "boundary/boundary_rejection.h"
#include "stability/text_codec.h"

namespace zarn::core {

// Throws std::length_error "Core byte encoding rejected", "... too large" or
// "... capacity mismatch" after recording the refusal.
inline std::string escapeJsonString(std::string_view text) {
    return encodeCoreBytes(text, static_cast<uint32_t>(BoundaryTarget::ByteEncoding));
}

}  // namespace zarn::core
