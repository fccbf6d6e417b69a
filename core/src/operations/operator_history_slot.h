// The operator history that a dispatcher call may be given: the context's,
// or a job queue handle's. A null slot means no history: rotation edits run
// without a transaction and the history operations are unknown.
#pragma once

#if __has_include("history/operator_history.h")
#include "history/operator_history.h"
#define ZARN_OPERATOR_HISTORY_AVAILABLE 1
#else
namespace zarn::core {
class OperatorHistory;
}
#endif
