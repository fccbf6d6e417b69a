// Frames of a version conversion plan: finding the unflagged frames of one
// identifier, encoding derived texts and rendering the planned frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compat/frame_draft.h"
#include "failure/outcome.h"
#include "lib/parsed_id3_tag.h"

namespace tagsmith::compat {

struct PositionedFrame {
    size_t position;  // among all frames of the tag
    const lib::Id3FrameRecord* frame;
};

// Frames whose identifier equals id byte for byte and whose flags are zero.
std::vector<PositionedFrame> find_unflagged_frames(const std::vector<lib::Id3FrameRecord>& frames, std::string_view id);

struct RenderedFrame {
    std::string id;
    Bytes frame;  // header (zero flags) and content
};

// Complete frames for the target major version (syncsafe sizes for 4).
std::vector<RenderedFrame> render_plan_frames(std::vector<FrameDraft> drafts, int targetVersion);

struct FrameText {
    std::string id;
    std::string text;
};

// Contents of the encoding byte and the encoded text; the first text that
// cannot be encoded ends the step with its failure.
Outcome<std::vector<FrameDraft>> encode_frame_texts(const std::vector<FrameText>& texts, uint8_t encoding);

}  // namespace tagsmith::compat
