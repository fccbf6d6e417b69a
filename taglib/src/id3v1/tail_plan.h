// Plans for the ID3v1 tail when the leading tag is saved: keep it, drop
// it, or rewrite it from field values. A sync writes no tail until every
// field the tail cannot hold exactly is settled by an override or a choice.
#pragma once

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::id3v1 {

struct PlanResult {
    structured::Value report;  // the plan result document
    Bytes tail;                // the tail the file should end with; empty for none
};

Outcome<PlanResult> applyPlan(ByteSpan currentTail, const structured::Value& plan);

}  // namespace tagsmith::id3v1
