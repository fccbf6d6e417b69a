// The rotation's changes since the history's baseline, taken from the
// change log of the open transaction instead of a capture of everything.
#pragma once

#include <optional>

#include "history/list_delta.h"
#include "history/operator_delta.h"
#include "history/operator_snapshot.h"

namespace zarn::core {

class LibraryState;
class RotationChangeLog;

struct LoggedEdits {
    ListEdits<Singer> singers;
    ListEdits<QueueSlot> queue;
    ListEdits<GuestPartnerText> guestTexts;
    CurrentSlot current;  // as it is now
    bool songStampsKept = true;  // every changed entry carries the baseline's songStamp

    // The step from the baseline to the state; diffOperatorSnapshots gives the same.
    OperatorDelta deltaFrom(const OperatorSnapshot& baseline) const;
    // Makes the baseline the rotation now (the counters are left).
    void applyTo(OperatorSnapshot& baseline) &&;
};

// None when the log does not fit the baseline and the state (a list whose
// length changed where no edit said).
std::optional<LoggedEdits> loggedEdits(const OperatorSnapshot& baseline, const LibraryState& state,
                                       const RotationChangeLog& log);

// What a step holds: nothing when the rotation did not change.
bool emptyDelta(const OperatorDelta& delta) noexcept;

}  // namespace zarn::core
