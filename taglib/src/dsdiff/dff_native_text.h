// The native "DIIN" text of a DSDIFF file ("DITI" title, "DIAR" artist)
// kept in step with the ID3 values, left alone or removed, as one planned
// replacement of the whole native container.
#pragma once

#include <optional>
#include <string_view>

#include "dsdiff/dff_file.h"
#include "structured/value.h"

namespace tagsmith::dff {

enum class NativeAction { Sync, Preserve, Remove };

// One planned replacement: the old bytes [start, start + oldLength) give way to bytes.
struct DffSpan {
    Bytes bytes;
    uint64_t start = 0;
    uint64_t oldLength = 0;
};

// forced: the caller named a policy, so every native field is examined.
Outcome<std::optional<DffSpan>> native_text_edits(const media::CallerStream& stream, const DffFile& file,
                                                  const structured::Value& before, const structured::Value& after,
                                                  NativeAction action, bool forced);

// Nothing for the empty text.
void append_native_text_chunk(std::string_view id, std::string_view text, Bytes& out);

}  // namespace tagsmith::dff
