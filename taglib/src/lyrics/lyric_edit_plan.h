// The lyric plan of an edit: the complete desired list of lyric records
// ("__lyrics") against the inspected records, as frames to drop and USLT or
// SYLT frames to write. Unchanged records keep their frames byte for byte.
#pragma once

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "rich/frame_edit_plan.h"
#include "structured/value.h"

namespace tagsmith::lyrics {

// current: the inspection's records, each with an unsigned "sourceIndex";
// writable: the inspection's "writable". All or nothing: the first refusal.
Outcome<rich::FrameEditPlan> apply_edits(int version, const structured::Value& current, bool writable,
                                        const structured::Value& edits);

// validate_records of the tag, then apply_edits.
Outcome<rich::FrameEditPlan> plan_tag_edits(const lib::ParsedId3Tag& tag, const structured::Value& edits);

}  // namespace tagsmith::lyrics
