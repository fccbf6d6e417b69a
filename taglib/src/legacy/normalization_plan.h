// The host's two views of a reviewed legacy tag: the read-only review
// document, and the normalisation plan that runs the version conversion on
// the normalised tag, optionally archiving the complete source tag privately.
#pragma once

#include "compat/conversion_plan.h"
#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"

namespace tagsmith::legacy {

// Owner "org.zarn.soundbench.id3.source", its zero byte and "ZSB1".
inline constexpr std::string_view kSourceArchivePrefix{"org.zarn.soundbench.id3.source\0ZSB1", 35};

// The rich inspection of the normalised tag, marked read-only and annotated.
Outcome<structured::Value> reviewDocument(ByteSpan tag);

// The conversion plan of the normalised tag with the legacy decisions
// ("normalize", "archiveSource") and the converted tag bytes.
Outcome<compat::ConversionPlan> planNormalization(ByteSpan tag, const structured::Value& request);

}  // namespace tagsmith::legacy
