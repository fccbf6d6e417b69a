#include "history/operator_history.h"

#include <algorithm>

#include "admission/history_limits.h"
#include "records/library_state.h"

namespace zarn::core {

bool raiseIdCounters(LibraryState& state, OperatorSnapshot& a, const OperatorSnapshot& b) {
    const int32_t singers = std::max(a.singerCounter, b.singerCounter);
    const int32_t queue = std::max(a.queueCounter, b.queueCounter);
    if (a.singerCounter == singers && a.queueCounter == queue) return true;
    const int32_t oldSingers = a.singerCounter, oldQueue = a.queueCounter;
    a.singerCounter = singers;
    a.queueCounter = queue;
    if (restoreOperatorSnapshot(state, a)) return true;
    a.singerCounter = oldSingers;
    a.queueCounter = oldQueue;
    return false;
}

OperatorHistory::OperatorHistory(uint64_t capacity) : capacity_(historyCapacity(capacity)) {
    undo_.reserve(capacity_);
    redo_.reserve(capacity_);
}

bool OperatorHistory::baselineMatches(const LibraryState& state) {
    if (!baseline_) return false;
    if (state.rotationRevision == baselineRotationRevision_ && state.queueRevision == baselineQueueRevision_ &&
        state.nextSingerId == baseline_->singerCounter && state.nextQueueEntryId == baseline_->queueCounter)
        return true;
    if (!snapshotMatchesState(*baseline_, state)) return false;
    baselineRotationRevision_ = state.rotationRevision;
    baselineQueueRevision_ = state.queueRevision;
    return true;
}

void OperatorHistory::setBaseline(OperatorSnapshot baseline, const LibraryState& state) noexcept {
    baseline_ = std::move(baseline);
    baselineRotationRevision_ = state.rotationRevision;
    baselineQueueRevision_ = state.queueRevision;
}

bool OperatorHistory::beginTransaction(LibraryState& state) {
    if (pending_) return false;
    if (baselineMatches(state)) {
        pending_ = *baseline_;
        return true;
    }
    OperatorSnapshot now = captureOperatorSnapshot(state);
    if (!baseline_) {
        setBaseline(now, state);
    } else {
        // The rotation was changed outside the history.
        if (!raiseIdCounters(state, now, *baseline_)) return false;
        reset(now, state);
    }
    pending_ = std::move(now);
    return true;
}

bool OperatorHistory::commitTransaction(LibraryState& state) {
    if (!pending_) return false;
    OperatorSnapshot after = captureOperatorSnapshot(state);
    if (!raiseIdCounters(state, after, *pending_)) return false;
    if (after.sameContent(*pending_)) {
        pending_.reset();
        setBaseline(std::move(after), state);
        return false;
    }
    Step stored{diffOperatorSnapshots(*pending_, after), 0};
    stored.bytes = stored.delta.countedBytes();
    redo_.clear();
    if (undo_.size() >= capacity_) undo_.erase(undo_.begin());
    undo_.push_back(std::move(stored));
    auto undoBytes = [this] {
        uint64_t sum = 0;
        for (const Step& s : undo_) sum = saturatingSize(sum, s.bytes, 1);
        return sum;
    };
    while (historyShouldEvict(undo_.size(), undoBytes())) undo_.erase(undo_.begin());
    pending_.reset();
    setBaseline(std::move(after), state);
    return true;
}

void OperatorHistory::cancelTransaction() noexcept { pending_.reset(); }

void OperatorHistory::clear() noexcept {
    undo_.clear();
    redo_.clear();
    pending_.reset();
    baseline_.reset();
}

void OperatorHistory::reset(OperatorSnapshot baseline, const LibraryState& state) noexcept {
    undo_.clear();
    redo_.clear();
    pending_.reset();
    setBaseline(std::move(baseline), state);
}

bool OperatorHistory::step(LibraryState& state, Direction direction) {
    std::vector<Step>& from = direction == Direction::Undo ? undo_ : redo_;
    std::vector<Step>& to = direction == Direction::Undo ? redo_ : undo_;
    if (pending_ || from.empty()) return false;
    if (from.back().delta.currentChanged && state.playbackState != kStopped) return false;

    // The baseline equals the rotation unless something changed it outside
    // the history; then it stands in for a fresh capture.
    if (baselineMatches(state)) {
        std::optional<OperatorSnapshot> result = applyOperatorDelta(*baseline_, from.back().delta, direction);
        if (!result || !restoreOperatorSnapshot(state, *result)) return false;
        to.push_back(std::move(from.back()));
        from.pop_back();
        setBaseline(std::move(*result), state);
        return true;
    }
    OperatorSnapshot now = captureOperatorSnapshot(state);
    if (baseline_ && !raiseIdCounters(state, now, *baseline_)) return false;
    reset(std::move(now), state);
    return false;
}

uint64_t OperatorHistory::deltaBytes() const noexcept {
    uint64_t sum = 0;
    for (const Step& s : undo_) sum = saturatingSize(sum, s.bytes, 1);
    for (const Step& s : redo_) sum = saturatingSize(sum, s.bytes, 1);
    return sum;
}

uint64_t OperatorHistory::residentBytes() const noexcept {
    uint64_t sum = deltaBytes();
    if (pending_) sum = saturatingSize(sum, pending_->countedBytes(), 1);
    if (baseline_) sum = saturatingSize(sum, baseline_->countedBytes(), 1);
    return sum;
}

}  // namespace zarn::core
