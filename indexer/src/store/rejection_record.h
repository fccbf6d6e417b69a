// The calling thread's last-rejection record of the index store: which
// operation ran, how far it got, how it ended. Written without locking and
// seen only by the thread itself; the index store never reads it back.
#pragma once

#include <cstdint>

namespace zarn::indexer {

struct IndexRejectionRecord {
    uint32_t operation = 0;
    uint32_t stage = 0;
    uint32_t outcome = 0;
    uint64_t first = 0;
    uint64_t second = 0;
};

inline constexpr uint32_t kOutcomeSucceeded = 1;
inline constexpr uint32_t kOutcomeRunning = 2;
inline constexpr uint32_t kOutcomeAdmissionExceeded = 5;
inline constexpr uint32_t kOutcomeWorkBudgetExceeded = 6;

IndexRejectionRecord& threadRejectionRecord() noexcept;

}  // namespace zarn::indexer
