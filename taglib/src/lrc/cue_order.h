// Timed LRC cues in playing order.
#pragma once

#include <vector>

#include "structured/value.h"

namespace tagsmith::lrc {

// Ascending by "time" (milliseconds); cues at the same time keep their order.
void order_by_time(std::vector<structured::Value>& cues);

}  // namespace tagsmith::lrc
