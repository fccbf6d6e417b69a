// Reading the 128-byte ID3v1 tail at the end of a file into its inspection
// document: version, fields decoded as Latin-1, and what a rewrite would lose.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::id3v1 {

inline constexpr size_t kTailSize = 128;

// The seven field keys of every ID3v1 document, in plan order.
inline constexpr const char* kFieldKeys[] = {"title", "artist", "album", "year", "track", "genre", "comment"};

// The inspection of a tail buffer of at most 128 bytes; anything but 128
// bytes beginning "TAG" is the absent form. Longer buffers are refused.
Outcome<structured::Value> readTail(ByteSpan tail);

structured::Value absentInspection();

bool tailPresent(ByteSpan tail);

}  // namespace tagsmith::id3v1
