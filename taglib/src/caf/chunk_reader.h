// The CAF chunk walk: file header, chunk extents, the audio description,
// packet table and audio data checks, and the first Information chunk.
#pragma once

#include <string>

#include "caf/caf_file.h"
#include "failure/outcome.h"
#include "media/caller_stream.h"

namespace tagsmith::caf {

inline constexpr const char* kInvalidUtf8 = "Invalid CAF UTF-8 retained read only";

// Reads the header, the chunk headers and the "desc", "pakt" and "info"
// bodies; the audio is never read.
Outcome<CafFile> read_chunks(const media::CallerStream& stream);

Outcome<Bytes> read_at(const media::CallerStream& stream, uint64_t offset, uint64_t length);

// One zero-terminated string of an Information body from cursor; the cursor
// moves past the terminator.
Outcome<std::string> read_info_string(ByteSpan body, size_t& cursor);

Outcome<std::string> utf8_text(const std::string& bytes);

}  // namespace tagsmith::caf
