/*
 * Leaves the sorting to the shared record ordering, in place.
 */
#include "lrc/cue_order.h"

#include "structured/record_order.h"

namespace tagsmith::lrc {

void order_by_time(std::vector<structured::Value>& cues) { structured::orderByUnsignedMember(cues, "time"); }

}  // namespace tagsmith::lrc
