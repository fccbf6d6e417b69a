// The media adapter's one operation: route the file behind the stream to
// the module that owns its container, apply the edit document when there
// is one, write, and answer the file's inspection document.
#pragma once

#include <cstdint>
#include <string>

#include "failure/outcome.h"
#include "structured/value.h"
#include "zarn/tagsmith_media.h"

namespace tagsmith::media {

inline constexpr uint64_t kMaxEditRequest = 33554432;

// The document as compact JSON text. Writable exactly when request is not null.
Outcome<std::string> apply_edits(const uint8_t* request, uint64_t requestLength, tagsmith_stream_fn stream,
                                       void* context);

}  // namespace tagsmith::media
