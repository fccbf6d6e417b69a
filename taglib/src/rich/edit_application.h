// Applies one rich edit document (MetadataEdits) to a parsed ID3v2.3 or
// ID3v2.4 tag and writes the whole new tag: untouched frames byte for byte
// in their order, then edited fields, custom fields, pictures, chapter and
// lyric frames; zero header flags.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxTagBody = 16777216;
inline constexpr size_t kMaxFieldText = 65536;
inline constexpr size_t kMaxCustomEdits = 128;
inline constexpr size_t kMaxPictures = 64;
inline constexpr size_t kMaxNewPictureBytes = 16777216;

// The new tag bytes (header included) or the first refusal; the tag and the
// document are never changed.
Outcome<Bytes> apply_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

// The same with the tag's snapshot (inspect_tag) already in hand.
Outcome<Bytes> apply_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits, const structured::Value& snapshot);

// One frame with zero flags: a syncsafe size for version 4, big-endian otherwise.
void write_frame(Bytes& out, std::string_view id, ByteSpan body, int version);

}  // namespace tagsmith::rich
