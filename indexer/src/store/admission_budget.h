// The memory admission budget of one index load or build. Every budget of
// the process also charges one process-wide counter, so loads and builds
// running together stay under 2 GiB. Charges are admitted before the memory
// is taken; a budget gives back everything it charged when it ends.
// A budget belongs to one thread at a time; the counter is shared safely.
#pragma once

#include <atomic>
#include <cstdint>

#include "store/index_result.h"

namespace zarn::indexer {

// "index resource admission exceeded", noting outcome 5 for this thread.
IndexError admission_error();
// "index search work budget exceeded", noting outcome 6 for this thread.
IndexError work_budget_error();

class AdmissionBudget {
public:
    static constexpr uint64_t kLocalLimit = 1073741824;
    static constexpr uint64_t kProcessLimit = 2147483648;

    AdmissionBudget() noexcept = default;
    AdmissionBudget(AdmissionBudget&& other) noexcept;
    AdmissionBudget& operator=(AdmissionBudget&& other) noexcept;
    AdmissionBudget(const AdmissionBudget&) = delete;
    AdmissionBudget& operator=(const AdmissionBudget&) = delete;
    ~AdmissionBudget();

    // Refuses, charging nothing, when this budget would pass 1 GiB or the
    // process total 2 GiB.
    IndexStatus charge(uint64_t bytes);
    uint64_t charged() const noexcept { return charged_; }

    // Everything charged by all live budgets of the process.
    static uint64_t processCharged() noexcept;

private:
    void release() noexcept;
    uint64_t charged_ = 0;
};

}  // namespace zarn::indexer
