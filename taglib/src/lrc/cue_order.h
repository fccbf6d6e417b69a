// Timed LRC cues in playing order.
#pragma once

#include <vector>

#include "structured/value.h"

namespace tagsmith::lrc {

// Ascending by "time" (milliseconds); cues at the same time keep their order.
void orderByTime(std::vector<structured::Value>& cues);

}  // namespace tagsmith::lrc
