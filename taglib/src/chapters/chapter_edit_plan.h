// The chapter plan of an edit: a complete new chapter list ("__chapters")
// against the inspected records, as frames to drop and CHAP or CTOC frames
// to write. Unchanged records keep their frames byte for byte; protected
// records can neither be changed nor dropped.
#pragma once

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "rich/frame_edit_plan.h"
#include "structured/value.h"

namespace tagsmith::chapters {

// inspected: the inspection's records (each with an unsigned "sourceIndex");
// writable: its "writable". All or nothing: the first refusal.
Outcome<rich::FrameEditPlan> apply_edits(int version, const structured::Value& inspected, bool writable,
                                        const structured::Value& edits);

// inspect_tag of the tag, then apply_edits.
Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::chapters
