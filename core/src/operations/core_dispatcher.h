// The core's command layer: runs one named operation with text parameters
// against a library state and, when given, an operator history, and always
// leaves a complete answer behind. It takes no lock; the caller gives it
// exclusive use of the state and the history.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "operations/operation_request.h"
#include "operations/operation_result.h"
#include "history/operator_history.h"
#include "records/library_state.h"

namespace zarn::core {

// The only way into the dispatcher: dispatchCoreOperation inside a fresh
// boundary rejection scope whose report is attached to the result (and, when
// it holds a rejection, rendered as "primitiveDiagnostics"). The stop token
// reaches only the disk performance probe, which stops between blocks.
OperationResult& runCoreOperation(OperationResult& result, LibraryState& state, OperatorHistory* history,
                                  const OperationRequest& request, std::stop_token stop = {});

// Admits the request's sizes, finds the operation and runs it. Never throws.
OperationResult& dispatchCoreOperation(OperationResult& result, LibraryState& state, OperatorHistory* history,
                                       const OperationRequest& request, std::stop_token stop = {});

// The 62 operation names in catalogue order.
const std::vector<std::string>& listCoreOperations();

// The work of "enqueue": adds a singer of that name and queues the song for
// them as one step. Answers the queue entry id, or 0 with the rotation as
// it was (the added singer removed and its id given out again).
int32_t enqueueForNewSinger(LibraryState& state, int32_t songId, std::string singerName);

}  // namespace zarn::core
