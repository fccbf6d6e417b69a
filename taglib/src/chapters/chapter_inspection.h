// The chapter summary of an ID3v2 tag and the chapter plan of an edit.
//
// Only what the rich model needs until chapter editing is built: the
// summary lists every chapter frame (read only), and an edit may only send
// the inspected records back unchanged.
#pragma once

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "rich/frame_edit_plan.h"
#include "structured/value.h"

namespace tagsmith::chapters {

inline constexpr size_t kMaxChapterRecords = 512;

// {"records", "writable", "limited", "recordCount", "reason"}. Never fails.
structured::Value inspect_tag(const lib::ParsedId3Tag& tag);

// The plan for a "__chapters" value.
Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

// The plan for an approved "__chapterRepair" with its "__chapters" target.
Outcome<rich::FrameEditPlan> parse_repair_plan(const lib::ParsedId3Tag& tag, const structured::Value& approval,
                                             const structured::Value& target);

}  // namespace tagsmith::chapters
