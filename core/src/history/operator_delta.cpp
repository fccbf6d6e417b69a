/*
 * Builds undo steps from two snapshots, replays them in either direction and works out how many
 * bytes they count for. The diff and the replay go list by list through diffList and
 * applyListDelta, with the current performance handled beside them as a pair of slots. A replay
 * writes into a new snapshot, so the one it starts from stays as it was even when a list does not
 * match and nothing comes back.
 */
#include "history/operator_delta.h"

#include "admission/history_limits.h"

namespace zarn::core {
namespace {

// Counted record sizes, whatever the layout in memory.
constexpr uint64_t kStepBytes = 216;
constexpr uint64_t kListDeltaBytes = 48;
constexpr uint64_t kLinkChangeBytes = 20;
constexpr uint64_t kTextItemChangeBytes = 104;
constexpr uint64_t kSlotItemChangeBytes = 68;

// An item size of 1 turns saturatingSize into the sum of its first two arguments.
uint64_t add(uint64_t a, uint64_t b) noexcept { return saturatingSize(a, b, 1); }

template <typename T>
uint64_t listDeltaBytes(const ListDelta<T>& delta, uint64_t itemChangeBytes) noexcept {
    // Capacities are counted, not sizes: room for 4 link changes and 2 singer changes gives 48 + 4
    // * 20 + 2 * 104 = 336, however many are filled.
    uint64_t bytes = saturatingSize(kListDeltaBytes, delta.linkChanges.capacity(), kLinkChangeBytes);
    return saturatingSize(bytes, delta.itemChanges.capacity(), itemChangeBytes);
}

const std::string& textOf(const Singer& singer) noexcept { return singer.name; }
const std::string& textOf(const GuestPartnerText& text) noexcept { return text.text; }

template <typename T>
uint64_t itemTextBytes(const ListDelta<T>& delta) noexcept {
    uint64_t bytes = 0;
    for (const ItemChange<T>& change : delta.itemChanges) {
        // A side that is absent adds nothing. The 1 is for the terminating zero, which capacity()
        // leaves out.
        if (change.before) bytes = add(bytes, add(textOf(*change.before).capacity(), 1));
        if (change.after) bytes = add(bytes, add(textOf(*change.after).capacity(), 1));
    }
    return bytes;
}

}  // namespace

uint64_t OperatorDelta::countedBytes() const noexcept {
    uint64_t bytes = kStepBytes;
    bytes = add(bytes, listDeltaBytes(singers, kTextItemChangeBytes));
    bytes = add(bytes, listDeltaBytes(queue, kSlotItemChangeBytes));
    bytes = add(bytes, listDeltaBytes(guestTexts, kTextItemChangeBytes));
    // The queue has no such term, since a slot holds ids and no text.
    bytes = add(bytes, itemTextBytes(singers));
    return add(bytes, itemTextBytes(guestTexts));
}

OperatorDelta diffOperatorSnapshots(const OperatorSnapshot& before, const OperatorSnapshot& after) {
    OperatorDelta step;
    step.singers = diffList(before.singers, after.singers);
    step.queue = diffList(before.queue, after.queue);
    step.guestTexts = diffList(before.guestTexts, after.guestTexts);
    if (!(before.current == after.current)) {
        step.currentBefore = before.current;
        step.currentAfter = after.current;
        step.currentChanged = true;
    }
    return step;
}

std::optional<OperatorSnapshot> applyOperatorDelta(const OperatorSnapshot& snapshot, const OperatorDelta& step,
                                                   Direction direction) {
    // The songStamp is not carried over; OperatorHistory::step sets it once the restore has gone
    // through.
    OperatorSnapshot result;
    result.singerCounter = snapshot.singerCounter;
    result.queueCounter = snapshot.queueCounter;
    auto singers = applyListDelta(snapshot.singers, step.singers, direction);
    if (!singers) return std::nullopt;
    auto queue = applyListDelta(snapshot.queue, step.queue, direction);
    if (!queue) return std::nullopt;
    result.singers = std::move(*singers);
    result.queue = std::move(*queue);
    // With no texts in the snapshot and no text changes in the step, the result's empty list is
    // already right.
    if (!snapshot.guestTexts.empty() || !step.guestTexts.itemChanges.empty()) {
        auto texts = applyListDelta(snapshot.guestTexts, step.guestTexts, direction);
        if (!texts) return std::nullopt;
        result.guestTexts = std::move(*texts);
    }
    if (step.currentChanged) {
        const bool undo = direction == Direction::Undo;
        // An undo starts from the side after the change: a step from slot 7 to slot 9 is undone
        // only where slot 9 is current, and redone only where slot 7 is.
        if (!(snapshot.current == (undo ? step.currentAfter : step.currentBefore))) return std::nullopt;
        result.current = undo ? step.currentBefore : step.currentAfter;
    } else {
        result.current = snapshot.current;
    }
    return result;
}

}  // namespace zarn::core
