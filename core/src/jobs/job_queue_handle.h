// The handle behind zarn_operation_job_queue: a private event state and
// operator history that only the handle's jobs touch, the pending
// parameter batch, the last error, the looked-up job and the queue itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "boundary/boundary_rejection.h"
#include "jobs/operation_job_queue.h"
#include "operations/operation_request.h"
#include "history/operator_history.h"
#include "records/library_state.h"

struct zarn_operation_job_queue {
    zarn_operation_job_queue();

    zarn::core::LibraryState library;
    std::unique_ptr<zarn::core::OperatorHistory> operatorHistory;
    zarn::core::OperationParameters parameters;
    zarn::core::BoundaryRejectionReport parameterRejections;
    std::string lastError;
    std::optional<zarn::core::OperationJob> lookedUp;
    // Last, so it is destroyed first: its worker drains before the state goes.
    zarn::core::OperationJobQueue jobs;
};
