/*
 * Picks the singer id that comes next and collects the Skipped singers passed over on the way.
 * planRotationStep copies its entries into C records, lends buffers to zarn_lib_rotation_step and
 * checks the answer before returning it. That function runs stepPass over the other singers first,
 * and over the current singer's own entries if nobody else is ready. It does so once to count and
 * once more to write, so a refusal leaves the output buffers untouched.
 */
#include "state/rotation_step.h"

#include <algorithm>
#include <stdexcept>

#include "boundary/boundary_rejection.h"
#include "boundary/view_check.h"
#include "zarn/state.h"

namespace zarn::core {
namespace {

constexpr uint64_t kEntryLimit = 10000;
constexpr const char* kPlanRefused = "Rotation plan admission failed";

// One pass of the step; returns the chosen id or 0, counting (and, when
// `skipped` has room, writing) the Skipped entries met on the way.
int32_t stepPass(const zarn_rotation_entry* entries, uint64_t count, int32_t current, bool ownEntries,
                 int32_t* skipped, uint64_t capacity, uint64_t& collected) noexcept {
    for (uint64_t i = 0; i < count; ++i) {
        const zarn_rotation_entry& entry = entries[i];
        // ownEntries chooses between the current singer's entries and all others, so the two kinds
        // of pass never see the same entry. An active Away entry gets past this line but matches
        // neither branch below.
        if (entry.active == 0 || (entry.singer_id == current) != ownEntries) continue;
        if (entry.state == ZARN_ROTATION_SKIPPED) {
            if (skipped != nullptr && collected < capacity) skipped[collected] = entry.singer_id;
            // Counts beyond the capacity too, which lets a pass without a buffer report the size
            // needed. The count carries over between passes, so the second one appends after the
            // first.
            ++collected;
        } else if (entry.state == ZARN_ROTATION_READY) {
            // Skipped entries behind the chosen one are not reported.
            return entry.singer_id;
        }
    }
    return 0;
}

}  // namespace

RotationStepResult planRotationStep(const std::vector<RotationStepEntry>& entries, int32_t currentSingerId) {
    const uint64_t n = entries.size();
    // Tested before the records are allocated, so an oversized list costs no memory here.
    if (n > kEntryLimit) {
        recordBoundaryRejection(BoundaryTarget::RotationPlan, ZARN_REASON_COUNT_LIMIT, 0, n, kEntryLimit, n);
        throw std::invalid_argument(kPlanRefused);
    }
    std::vector<zarn_rotation_entry> records(n);
    for (uint64_t i = 0; i < n; ++i) {
        const RotationStepEntry& entry = entries[i];
        if (entry.singerId < 1 || entry.state < 0 || entry.state > 2) {
            recordBoundaryRejection(BoundaryTarget::RotationPlan, ZARN_REASON_INVALID_CONTENT, i, n, 0, 0);
            throw std::invalid_argument(kPlanRefused);
        }
        records[i] = zarn_rotation_entry{entry.singerId, entry.active ? 1 : 0, entry.state};
    }
    // At least one element gives a non-null pointer even without entries; the capacity passed on
    // is still n.
    std::vector<int32_t> skipped(std::max<uint64_t>(n, 1));
    // Starts at a value the check below rejects, so an accepted call that left it unwritten would
    // be noticed.
    int32_t next = -1;
    uint64_t count = 0;
    AdmissionResult result =
        zarn_lib_rotation_step(records.data(), n, currentSingerId, skipped.data(), n, &next, &count);
    if (result.reason != ZARN_REASON_ACCEPTED) {
        recordBoundaryRejection(BoundaryTarget::RotationPlan, result.reason, result.offset, n, result.expected,
                                result.actual);
        throw std::invalid_argument(kPlanRefused);
    }
    bool known = next == 0 || std::any_of(entries.begin(), entries.end(),
                                          [&](const RotationStepEntry& e) { return e.singerId == next; });
    // The count must be checked before resize, which would otherwise pad the list with zeros that
    // are no singer ids.
    if (count > n || next < 0 || !known) throw std::runtime_error("Rotation step output is invalid");
    skipped.resize(count);
    return RotationStepResult{next, std::move(skipped)};
}

}  // namespace zarn::core

using namespace zarn::core;

extern "C" AdmissionResult zarn_lib_rotation_step(const zarn_rotation_entry* entries, uint64_t count,
                                                  int32_t current_singer_id, int32_t* skipped,
                                                  uint64_t skippedCapacity, int32_t* next_singer_id,
                                                  uint64_t* skipped_count) noexcept {
    // Must come before the multiplication below, which it keeps from overflowing.
    if (count > kEntryLimit) return refused(ZARN_REASON_COUNT_LIMIT, 0, kEntryLimit, count);
    const uint64_t entryBytes = count * sizeof(zarn_rotation_entry);
    if (skippedCapacity > UINT64_MAX / sizeof(int32_t)) return refused(ZARN_REASON_INVALID_VIEW);
    const uint64_t skippedBytes = skippedCapacity * sizeof(int32_t);
    if ((count > 0 && entries == nullptr) || !viewWellFormed(entries, entryBytes) ||
        reinterpret_cast<uintptr_t>(entries) % 4 != 0)
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, entryBytes);
    if ((skippedCapacity > 0 && skipped == nullptr) || !viewWellFormed(skipped, skippedBytes) ||
        reinterpret_cast<uintptr_t>(skipped) % 4 != 0)
        return refused(ZARN_REASON_INVALID_VIEW, 0, 0, skippedBytes);
    if (!slotWellFormed(next_singer_id) || !slotWellFormed(skipped_count)) return refused(ZARN_REASON_INVALID_VIEW);
    // Entries are read while skipped is being written, so shared memory could change states in the
    // middle of a pass.
    if (viewsOverlap(entries, entryBytes, skipped, skippedBytes) ||
        viewsOverlap(entries, entryBytes, next_singer_id, sizeof(int32_t)) ||
        viewsOverlap(entries, entryBytes, skipped_count, sizeof(uint64_t)) ||
        viewsOverlap(skipped, skippedBytes, next_singer_id, sizeof(int32_t)) ||
        viewsOverlap(skipped, skippedBytes, skipped_count, sizeof(uint64_t)) ||
        viewsOverlap(next_singer_id, sizeof(int32_t), skipped_count, sizeof(uint64_t)))
        return refused(ZARN_REASON_INVALID_VIEW);
    // Inactive entries are checked as well, although stepPass ignores them.
    for (uint64_t i = 0; i < count; ++i) {
        const zarn_rotation_entry& e = entries[i];
        if (e.singer_id < 1 || e.active < 0 || e.active > 1 || e.state < 0 || e.state > 2)
            return refused(ZARN_REASON_INVALID_CONTENT, i);
    }
    // Count first, so that nothing is written when the buffer is short.
    uint64_t needed = 0;
    int32_t next = stepPass(entries, count, current_singer_id, false, nullptr, 0, needed);
    // With current singer 1 Ready, 2 Skipped, 3 Away and 4 Skipped, the first pass returns 0 and
    // counts 2; this one then picks singer 1.
    if (next == 0) next = stepPass(entries, count, current_singer_id, true, nullptr, 0, needed);
    if (needed > skippedCapacity) return refused(ZARN_REASON_OUTPUT_TOO_SMALL, 0, needed, skippedCapacity);
    uint64_t written = 0;
    // The entries have not changed since the count, so this repeats the same choice and writes
    // exactly needed ids.
    int32_t chosen = stepPass(entries, count, current_singer_id, false, skipped, skippedCapacity, written);
    if (chosen == 0) chosen = stepPass(entries, count, current_singer_id, true, skipped, skippedCapacity, written);
    *next_singer_id = chosen;
    *skipped_count = written;
    return admitted();
}
