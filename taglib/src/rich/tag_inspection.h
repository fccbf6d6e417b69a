// The rich inspection snapshot (MetadataSnapshot) of a parsed ID3v2 tag:
// the 22 summary fields with all their values, custom fields, pictures, raw
// frames, lyric and chapter records, writability and warnings.
#pragma once

#include "lib/parsed_id3_tag.h"
#include "structured/value.h"

namespace tagsmith::rich {

inline constexpr size_t kMaxRawEntries = 512;
inline constexpr size_t kMaxCustomEntries = 512;
inline constexpr size_t kMaxWarnings = 128;

// Never fails: what cannot be read becomes a warning, a placeholder picture
// or a read-only custom entry. Pure; safe on any thread.
structured::Value inspect_tag(const lib::ParsedId3Tag& tag);

}  // namespace tagsmith::rich
