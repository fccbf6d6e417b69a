// Decoding of every tag-library request: JSON, or a complete generic GCF
// snapshot when the text begins "GCF" after white space. The limit applies
// to the bytes and, for GCF, again to the compact JSON of what was read.
#pragma once

#include <cstddef>
#include <string_view>

#include "failure/outcome.h"
#include "structured/json_reader.h"
#include "structured/value.h"

namespace tagsmith::request {

Outcome<structured::Value> decodeStructuredInput(std::string_view bytes, size_t limit,
                                                 structured::JsonTarget target = structured::JsonTarget::AnyValue);

// Byte limits of the request-taking entries, inclusive.
inline constexpr size_t kId3v1PlanLimit = 524288;
inline constexpr size_t kMetadataEditLimit = 524288;  // basic field edits of the MP3 tag editor
inline constexpr size_t kStructuredLimit = 67108864;
inline constexpr size_t kTagRequestLimit = 33554432;  // conversion, secondary-tag and legacy requests

}  // namespace tagsmith::request
