// Who sings next: one step of the rotation over the singers' states.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn::core {

enum class RotationState : int32_t { Ready = 0, Away = 1, Skipped = 2 };

struct RotationStepEntry {
    int32_t singerId = 0;
    bool active = true;
    int32_t state = 0;  // RotationState
};

struct RotationStepResult {
    int32_t nextSingerId = 0;         // 0 = nobody
    std::vector<int32_t> skippedIds;  // the Skipped singers passed over, in the order met
};

// Throws std::invalid_argument "Rotation plan admission failed" (target
// RotationPlan recorded) for more than 10000 entries or an entry out of
// range, and std::runtime_error for an answer outside the entry's contract.
RotationStepResult planRotationStep(const std::vector<RotationStepEntry>& entries, int32_t currentSingerId);

}  // namespace zarn::core
