// Carrying a DSDIFF edit out: the new ID3 tag, the native container, the
// ID3 chunk (replaced, rebuilt inside "PROP" or appended), chapter offsets
// and the DST index moved with the sound data, the form size, and a
// readback of the whole file.
#pragma once

#include <vector>

#include "dsdiff/dff_native_text.h"
#include "structured/value.h"

namespace tagsmith::dff {

// One span's size change, for offsets behind it.
struct Relocation {
    uint64_t start = 0;
    uint64_t oldLength = 0;
    uint64_t newLength = 0;
};

Outcome<DffSpan> plan_id3_span(const media::CallerStream& stream, const DffFile& file, ByteSpan tag);
Outcome<uint64_t> relocate_offset(const std::vector<Relocation>& relocations, uint64_t offset);
bool sound_data_moves(const std::vector<Relocation>& relocations, const std::vector<DffChunk>& chunks);

// Whether an edit's fields ask for anything besides title and artist.
bool has_other_field_values(const structured::Value& fields);

// edits: the edit document without "__dff"; before: the file's inspection.
Outcome<structured::Value> rewrite(const media::CallerStream& stream, const DffFile& file, const structured::Value& before,
                                   const structured::Value& edits, NativeAction action, bool forced);

}  // namespace tagsmith::dff
