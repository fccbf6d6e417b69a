// One edited chapter record encoded as a CHAP or CTOC frame body, checked
// against the inspected record it replaces. The host may change IDs, times,
// titles and table structure, but never forge what it cannot see: the
// opaque sub-frames, byte offsets and protected records.
#pragma once

#include <string_view>

#include "compat/frame_draft.h"
#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::chapters {

// inspected: the inspected record replaced, or null for a new frame;
// version: the tag's major version (3 or 4).
Outcome<compat::FrameDraft> parse_edit_records(const structured::Value& record, const structured::Value* inspected, int version);

// Readers of typed members; a missing member fails like a wrong one, with
// "Chapter <name> must be a string" / "must be a uint32" / "must be boolean".
Outcome<std::string> require_string(const structured::Value& record, std::string_view name);
Outcome<uint32_t> require_u32(const structured::Value& record, std::string_view name);
Outcome<bool> require_bool(const structured::Value& record, std::string_view name);

// The TIT2 sub-frame around an encoded text (encoding byte first): a
// syncsafe size for version 4, a plain one otherwise; zero flags.
void write_title_subframe(Bytes& body, ByteSpan encodedText, int version);

}  // namespace tagsmith::chapters
