/*
 * Counts admitted memory in two places, the budget's own charged_ and the process-wide
 * processTotal. charge raises both, and release, reached from the destructor and from move
 * assignment, gives the amount back. A move hands the charge over and zeroes the source, so no
 * byte is given back twice.
 */
#include "store/admission_budget.h"

#include "store/rejection_record.h"

namespace zarn::indexer {
namespace {

std::atomic<uint64_t> processTotal{0};

}  // namespace

IndexError admission_error() {
    threadRejectionRecord().outcome = kOutcomeAdmissionExceeded;
    return IndexError{"index resource admission exceeded"};
}

IndexError work_budget_error() {
    threadRejectionRecord().outcome = kOutcomeWorkBudgetExceeded;
    return IndexError{"index search work budget exceeded"};
}

AdmissionBudget::AdmissionBudget(AdmissionBudget&& other) noexcept : charged_(other.charged_) {
    other.charged_ = 0;
}

AdmissionBudget& AdmissionBudget::operator=(AdmissionBudget&& other) noexcept {
    if (this != &other) {
        release();
        charged_ = other.charged_;
        other.charged_ = 0;
    }
    return *this;
}

AdmissionBudget::~AdmissionBudget() { release(); }

void AdmissionBudget::release() noexcept {
    if (charged_) processTotal.fetch_sub(charged_, std::memory_order_seq_cst);
    charged_ = 0;
}

IndexStatus AdmissionBudget::charge(uint64_t bytes) {
    // bytes is tested first, so the subtraction cannot wrap below zero.
    if (bytes > kLocalLimit || charged_ > kLocalLimit - bytes) return admission_error();
    uint64_t current = processTotal.load(std::memory_order_seq_cst);
    for (;;) {
        if (bytes > kProcessLimit || current > kProcessLimit - bytes) return admission_error();
        // A failed exchange reloads current, so the process limit is tested again against the new
        // total.
        if (processTotal.compare_exchange_weak(current, current + bytes, std::memory_order_seq_cst)) break;
    }
    charged_ += bytes;
    return succeeded();
}

uint64_t AdmissionBudget::processCharged() noexcept { return processTotal.load(std::memory_order_seq_cst); }

}  // namespace zarn::indexer
