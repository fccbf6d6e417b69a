// One frame of a read ID3v2 tag turned into the frame or frames that carry
// the same content in the target version and text encoding, or refused with
// the reason the conversion plan shows. Opaque frames keep their body byte
// for byte; structured frames have only their texts re-encoded; text frames
// go through the value rules.
#pragma once

#include <vector>

#include "compat/frame_draft.h"
#include "compat/value_rules.h"
#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::compat {

Outcome<std::vector<FrameDraft>> convertFrame(const lib::Id3FrameRecord& frame, const ConversionContext& context);

}  // namespace tagsmith::compat
