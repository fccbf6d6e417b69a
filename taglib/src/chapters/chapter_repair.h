// Repair of a broken chapter graph in two steps: a review that computes the
// complete target list (kept records, optionally a rebuilt table of
// contents) with the removals and their causes, and the approved repair,
// which repeats the review against the current tag and refuses anything
// that differs from what the user approved.
#pragma once

#include <vector>

#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"
#include "rich/frame_edit_plan.h"
#include "structured/value.h"

namespace tagsmith::chapters {

// {"records", "removed", "rebuildContents"}; source: inspected records,
// removals: the "remove" value (null when missing).
Outcome<structured::Value> review_repair(const std::vector<structured::Value>& source, const structured::Value& removals,
                                        bool rebuild);

// approval: "__chapterRepair"; target: "__chapters".
Outcome<rich::FrameEditPlan> parse_repair_plan(const lib::ParsedId3Tag& tag, const structured::Value& approval,
                                             const structured::Value& target);

}  // namespace tagsmith::chapters
