// The "state" operation: one JSON document of everything visible about the
// night (playback, library size, singers, queue, current performance,
// history, undo and redo state), each list cut after 1000 items, with the
// full counts beside it in the answer fields.
#pragma once

#include "operations/operation_result.h"
#include "history/operator_history.h"
#include "records/library_state.h"

namespace zarn::core {

inline constexpr size_t kStateDocumentListLimit = 1000;

OperationResult& captureCoreState(OperationResult& result, const LibraryState& state,
                                  const OperatorHistory* history);

}  // namespace zarn::core
