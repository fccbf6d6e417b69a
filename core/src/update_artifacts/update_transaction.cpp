/*
 * Checks a stored update transaction, decides what a start-up should make of its hand-off state,
 * and prechecks recovery data. The C++ functions only forward to the extern "C" functions, which
 * validate pointers first and then compare text or fact bits. Nothing is read from disk or
 * remembered here: callers supply file facts and sizes as values. The hand-off decision does not
 * validate the record itself, so that is a separate call.
 */
#include "update_artifacts/update_transaction.h"

#include "boundary/view_check.h"
#include "update_artifacts/version_text.h"

namespace zarn::core {
namespace {

// Inclusive: a record file of 8192 bytes passes, one of 8193 is refused.
constexpr uint64_t kTransactionFileLimit = 8192;
constexpr uint32_t kAllFileFacts = ZARN_TRANSACTION_REGULAR_FILE | ZARN_TRANSACTION_NOT_LINKED |
                                   ZARN_TRANSACTION_READ_COMPLETELY;
// Six low bits, all required; extra higher bits do no harm.
constexpr uint32_t kAllRecoveryFacts = 0x3F;

std::string_view asText(const char* data, uint64_t length) noexcept {
    return std::string_view(data, static_cast<size_t>(length));
}

}  // namespace

bool validateUpdateTransaction(const UpdateTransactionRecord& record) noexcept {
    return zarn_lib_update_transaction_validate(&record);
}

uint32_t updateHandoffState(std::string_view state, std::string_view targetVersion, std::string_view runningVersion,
                            uint32_t mode) noexcept {
    return zarn_lib_update_handoff_state(state.data(), state.size(), targetVersion.data(), targetVersion.size(),
                                         runningVersion.data(), runningVersion.size(), mode);
}

bool checkRecoveryBinding(uint32_t facts, std::string_view receiptDigest) noexcept {
    return zarn_lib_update_recovery_precheck(facts, receiptDigest.data(), receiptDigest.size());
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" bool zarn_lib_update_transaction_validate(const UpdateTransactionRecord* record) noexcept {
    // Must precede the reference below, since the record is read through it.
    if (!slotWellFormed(record)) return false;
    const UpdateTransactionRecord& r = *record;
    // All four pointer and length pairs are checked before any of them becomes a view.
    if (!viewWellFormed(r.installedVersion, r.installedVersionLength) ||
        !viewWellFormed(r.targetVersion, r.targetVersionLength) || !viewWellFormed(r.sha256, r.sha256Length) ||
        !viewWellFormed(r.state, r.stateLength))
        return false;
    if ((r.fileFacts & kAllFileFacts) != kAllFileFacts || r.fileSize > kTransactionFileLimit) return false;
    if (r.schemaVersion != 1) return false;
    // Not strict, unlike the manifest check: "1.02.3" is accepted in a record.
    if (!isVersionText(asText(r.installedVersion, r.installedVersionLength), false) ||
        !isVersionText(asText(r.targetVersion, r.targetVersionLength), false) ||
        !isSha256Text(asText(r.sha256, r.sha256Length)))
        return false;
    std::string_view state = asText(r.state, r.stateLength);
    // Exact comparison: other letter case or a trailing line feed makes the state unknown,
    // although the version and digest texts above may end in one.
    return state == "cancelled" || state == "startup-confirmed" || state == "handoff-pending";
}

// Answers 4 for refused arguments, 0 when no hand-off is pending, 1 for a pending one in mode 1,
// and in mode 2 either 2 (running version equals target) or 3 (it differs).
extern "C" uint32_t zarn_lib_update_handoff_state(const char* state, uint64_t stateLength, const char* targetVersion,
                                                  uint64_t targetLength, const char* runningVersion,
                                                  uint64_t runningLength, uint32_t mode) noexcept {
    if ((mode != 1 && mode != 2) || !viewWellFormed(state, stateLength) ||
        !viewWellFormed(targetVersion, targetLength) || !viewWellFormed(runningVersion, runningLength))
        return 4;
    // Any other state, even an unknown one, counts as nothing pending.
    if (asText(state, stateLength) != "handoff-pending") return 0;
    if (mode == 1) return 1;
    // Compares bytes, not version numbers: "1.2.3" and "1.02.3" differ and give 3.
    return asText(targetVersion, targetLength) == asText(runningVersion, runningLength) ? 2 : 3;
}

extern "C" bool zarn_lib_update_recovery_precheck(uint32_t facts, const char* receiptDigest,
                                                  uint64_t digestLength) noexcept {
    if (!viewWellFormed(receiptDigest, digestLength)) return false;
    // Facts 0x3F with a well-formed digest pass; 0x3E fails before the digest is examined.
    return (facts & kAllRecoveryFacts) == kAllRecoveryFacts && isSha256Text(asText(receiptDigest, digestLength));
}
