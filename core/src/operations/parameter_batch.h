// The parameter batch of the next operation, filled one key at a time
// through the C interface (a context's per-thread batch, or a job queue
// handle's). Keys hold at most 128 bytes and values 32,768; the first
// refusal is kept in the batch's report and blocks every later run until
// the caller clears the batch.
#pragma once

#include "boundary/boundary_rejection.h"
#include "operations/operation_request.h"

namespace zarn::core {

inline constexpr const char* kParameterKeyTooLarge = "API parameter key is too large";
inline constexpr const char* kParameterValueTooLarge = "API parameter value is too large";

// Stores the pair (overwriting a present key) and answers null, or answers
// the refusal message. Null value reads as empty; the key must be non-null.
const char* addBatchParameter(OperationParameters& batch, BoundaryRejectionReport& batchReport, const char* key,
                              const char* value);

// A name measured over at most 129 bytes: true when it holds 129 or more.
bool operationNameTooLarge(const char* name) noexcept;

}  // namespace zarn::core
