// Undo and redo of one step by patching the rotation where the step says,
// instead of replacing it whole. It applies when the history's baseline
// equals the rotation and is known to pass every check of a restore: then
// only what the step changes needs checking, and everything else is known
// to fit. Whatever it cannot vouch for (guest partners, a removed singer
// still named somewhere, a refused slot) it leaves to the whole restore,
// untouched and undecided, so the answers are always the whole restore's.
#pragma once

#include "history/list_delta.h"
#include "history/operator_delta.h"
#include "history/operator_snapshot.h"

namespace zarn::core {

class LibraryState;

enum class StepRestore { Restored, Undecided };

// `baseline` must equal the rotation (content and counters), carry the
// library's songRevision as its songStamp, and have passed every check of
// restoreOperatorSnapshot at that revision. Restored: the rotation and the
// baseline are what applyOperatorDelta and restoreOperatorSnapshot give
// (the revisions raised once, the baseline's songStamp left to the caller).
// Undecided: nothing changed.
StepRestore restoreStep(LibraryState& state, OperatorSnapshot& baseline, const OperatorDelta& step,
                        Direction direction);

// Whether `after`, reached by `step` (redo direction) from a baseline that
// passed every check of a restore, passes them too at the state's library.
// False when it cannot tell.
bool stepKeepsFit(const LibraryState& state, const OperatorSnapshot& after, const OperatorDelta& step);

}  // namespace zarn::core
