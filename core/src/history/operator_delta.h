// One undo or redo step: the differences between the rotation before and
// after a transaction, never a whole list.
#pragma once

#include <cstdint>
#include <optional>

#include "history/list_delta.h"
#include "history/operator_snapshot.h"

namespace zarn::core {

struct OperatorDelta {
    ListDelta<Singer> singers;
    ListDelta<QueueSlot> queue;
    ListDelta<GuestPartnerText> guestTexts;
    CurrentSlot currentBefore;
    CurrentSlot currentAfter;
    bool currentChanged = false;  // when false the two current fields mean nothing

    // The bytes this step counts for in the history's byte figures.
    uint64_t countedBytes() const noexcept;
};

// The step from `before` to `after` (counters are not part of a step).
OperatorDelta diffOperatorSnapshots(const OperatorSnapshot& before, const OperatorSnapshot& after);

// The snapshot the step leads to from `snapshot`, or none when the snapshot
// does not match the step's expected side. Keeps the snapshot's counters.
std::optional<OperatorSnapshot> applyOperatorDelta(const OperatorSnapshot& snapshot, const OperatorDelta& step,
                                                   Direction direction);

}  // namespace zarn::core
