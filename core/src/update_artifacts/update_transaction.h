// Core side of the update transaction record, the hand-off state read at
// start-up, and the recovery data precheck.
#pragma once

#include <cstdint>
#include <string_view>

#include "zarn/update.h"

namespace zarn::core {

bool validateUpdateTransaction(const UpdateTransactionRecord& record) noexcept;

uint32_t updateHandoffState(std::string_view state, std::string_view targetVersion, std::string_view runningVersion,
                            uint32_t mode) noexcept;

bool checkRecoveryBinding(uint32_t facts, std::string_view receiptDigest) noexcept;

}  // namespace zarn::core
