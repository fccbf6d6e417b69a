// What happens to the ID3v1 tail when the leading tag is saved with pending
// edits: keep it, drop it, or rewrite it from the fields the edited leading
// tag will actually hold. A rewrite never takes field values from the caller.
#pragma once

#include "failure/outcome.h"
#include "id3v1/tail_plan.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::id3v1 {

// request holds "__id3v1" (the plan without "fields") and the edits of the leading tag.
Outcome<PlanResult> reviewSecondary(ByteSpan leadingTag, ByteSpan tail, const structured::Value& request);

}  // namespace tagsmith::id3v1
