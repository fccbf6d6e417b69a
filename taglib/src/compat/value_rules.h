// How the values of one text frame carry across versions: legacy slash
// credits, legacy genre references, single-value ID3v2.3 frames, and the
// recording and original-release times. Where a conversion would lose or
// guess, the frame is refused with a text that names the problem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/frame_draft.h"
#include "failure/outcome.h"

namespace tagsmith::compat {

// Source and target major versions, target encoding byte and the frame's resolution word.
struct ConversionContext {
    int source;
    int target;
    uint8_t encoding;
    std::string_view resolution;  // "auto" when the frame has none
};

// The values to write under the mapped id, or the output frames themselves.
struct ValueRuleResult {
    std::vector<std::string> values;
    std::optional<std::vector<FrameDraft>> frames;
};

// id is the frame's id before mapping; values holds at least one value.
Outcome<ValueRuleResult> applyValueRules(std::string_view id, const ConversionContext& context, std::vector<std::string> values);

}  // namespace tagsmith::compat
