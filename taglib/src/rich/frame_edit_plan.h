// What a lyric or chapter plan asks of the tag writer: frames to drop (by
// their position in the tag) and new frames to write, in order.
#pragma once

#include <set>
#include <vector>

#include "compat/frame_draft.h"

namespace tagsmith::rich {

struct FrameEditPlan {
    std::set<size_t> dropPositions;
    std::vector<compat::FrameDraft> newFrames;
};

}  // namespace tagsmith::rich
