// The lyric records of an ID3v2 tag's USLT and SYLT frames and the lyric
// plan of an edit.
//
// Only what the rich model needs until lyric editing is built: every lyric
// frame is listed as a protected record, and an edit may only send the
// inspected records back unchanged.
#pragma once

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "rich/frame_edit_plan.h"
#include "structured/value.h"

namespace tagsmith::lyrics {

inline constexpr size_t kMaxLyricRecords = 64;

// {"records", "writable", "limited", "recordCount"}. Never fails.
structured::Value validate_records(const lib::ParsedId3Tag& tag);

// The plan for a "__lyrics" value.
Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::lyrics
