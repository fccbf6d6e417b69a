/*
 * Keeps a baseline snapshot in step with the rotation and two stacks of deltas that lead away from
 * it. Opening a transaction makes sure the baseline is current and starts the change log; the
 * commit turns the changes since then into one step and moves the baseline on; undo and redo apply
 * the newest step of one stack and hand it to the other. The rotation and queue revisions saved
 * with the baseline show cheaply whether the rotation moved in between, and the fit flag decides
 * whether a step may be patched in without a whole restore.
 */
#include "history/operator_history.h"

#include <algorithm>
#include <bit>

#include "admission/history_limits.h"
#include "history/logged_edits.h"
#include "history/step_restore.h"
#include "records/library_state.h"

namespace zarn::core {

// `a` must describe the rotation as it is now, because it is restored whole just to raise the
// counters. With `a` at 5 and 12 and `b` at 8 and 10, `a` goes to 8 and 12; when the restore
// refuses, it gets 5 and 12 back.
bool raiseIdCounters(LibraryState& state, OperatorSnapshot& a, const OperatorSnapshot& b) {
    const int32_t singers = std::max(a.singerCounter, b.singerCounter);
    const int32_t queue = std::max(a.queueCounter, b.queueCounter);
    if (a.singerCounter == singers && a.queueCounter == queue) return true;
    const int32_t oldSingers = a.singerCounter, oldQueue = a.queueCounter;
    a.singerCounter = singers;
    a.queueCounter = queue;
    if (restoreOperatorSnapshot(state, a)) {
        // A restore that succeeds leaves the song copies of all entries at this revision.
        a.songStamp = state.songRevision;
        return true;
    }
    a.singerCounter = oldSingers;
    a.queueCounter = oldQueue;
    return false;
}

namespace {

uint64_t copiedTextBytes(const std::string& text) noexcept {
    // A copied string holds exactly its bytes, or the 15 of its own buffer.
    return std::max<uint64_t>(text.size(), 15);
}

// OperatorSnapshot::countedBytes of a copy of the snapshot, or of a fresh
// capture of the same rotation.
uint64_t copiedSnapshotBytes(const OperatorSnapshot& snapshot, bool fromCapture) noexcept {
    uint64_t bytes = saturatingSize(112, snapshot.singers.size(), 40);
    bytes = saturatingSize(bytes, snapshot.queue.size(), 28);
    for (const Singer& singer : snapshot.singers) bytes = saturatingSize(bytes, copiedTextBytes(singer.name) + 1, 1);
    const size_t texts = snapshot.guestTexts.size();
    // Five guest texts from a capture count as 8 records, five from a copy as 5.
    bytes = saturatingSize(bytes, fromCapture && texts > 0 ? std::bit_ceil(texts) : texts, 40);
    for (const GuestPartnerText& text : snapshot.guestTexts)
        bytes = saturatingSize(bytes, copiedTextBytes(text.text), 1);
    return bytes;
}

}  // namespace

// pushStep makes room before it adds and empties the redo stack, and step moves steps across one
// at a time, so neither stack outgrows this reserve.
OperatorHistory::OperatorHistory(uint64_t capacity) : capacity_(historyCapacity(capacity)) {
    undo_.reserve(capacity_);
    redo_.reserve(capacity_);
}

// The change log is a member, so the state must be detached from it before it goes.
OperatorHistory::~OperatorHistory() { close(); }

bool OperatorHistory::baselineMatches(const LibraryState& state) {
    if (!baseline_) return false;
    if (state.rotationRevision == baselineRotationRevision_ && state.queueRevision == baselineQueueRevision_ &&
        state.nextSingerId == baseline_->singerCounter && state.nextQueueEntryId == baseline_->queueCounter)
        return true;
    // Equal content counts as a match even when the revisions moved, and saving the new revisions
    // lets the next call take the short way.
    if (!snapshotMatchesState(*baseline_, state)) return false;
    baseline_->songStamp = 0;  // the entries may have been replaced by equal ones
    baselineRotationRevision_ = state.rotationRevision;
    baselineQueueRevision_ = state.queueRevision;
    return true;
}

void OperatorHistory::checkBaselineFit(const LibraryState& state) {
    baselineFits_ = restoreKeepsState(state, *baseline_);
    fitSongRevision_ = state.songRevision;
}

// Clears the fit flag, so a caller that knows the baseline fits must say so after this call, not
// before.
void OperatorHistory::setBaseline(OperatorSnapshot baseline, const LibraryState& state) noexcept {
    baseline_ = std::move(baseline);
    baselineFits_ = false;
    baselineRotationRevision_ = state.rotationRevision;
    baselineQueueRevision_ = state.queueRevision;
}

// For a baseline that was patched in place: the fit flag stays as the caller left it.
void OperatorHistory::setBaselineRevisions(const LibraryState& state) noexcept {
    baselineRotationRevision_ = state.rotationRevision;
    baselineQueueRevision_ = state.queueRevision;
}

void OperatorHistory::open(LibraryState& state, bool pendingFromCapture) {
    open_ = true;
    pendingFromCapture_ = pendingFromCapture;
    log_.start(state);
    log_.attach(&state);
}

// Also works with no transaction open, as reset and the destructor need. Steps and baseline stay.
void OperatorHistory::close() noexcept {
    log_.attach(nullptr);
    open_ = false;
}

// Transactions do not nest: a second begin is refused and leaves the open one alone.
bool OperatorHistory::beginTransaction(LibraryState& state) {
    if (open_) return false;
    if (baselineMatches(state)) {
        open(state, false);
        return true;
    }
    OperatorSnapshot now = captureOperatorSnapshot(state);
    if (baseline_) {
        // The rotation was changed outside the history.
        if (!raiseIdCounters(state, now, *baseline_)) return false;
        // The stored steps start from a rotation that is gone, so both stacks are emptied.
        reset(std::move(now), state);
    } else {
        setBaseline(std::move(now), state);
    }
    checkBaselineFit(state);
    baselineFromCapture_ = false;  // the baseline was a copy of the capture
    open(state, true);
    return true;
}

bool OperatorHistory::commitTransaction(LibraryState& state) {
    if (!open_) return false;
    // Counters below the baseline's need the restore that raises them.
    if (log_.noted && log_.complete(state) && state.nextSingerId >= baseline_->singerCounter &&
        state.nextQueueEntryId >= baseline_->queueCounter)
        return commitLogged(state);
    return commitCaptured(state);
}

bool OperatorHistory::commitLogged(LibraryState& state) {
    std::optional<LoggedEdits> edits = loggedEdits(*baseline_, state, log_);
    if (!edits) return commitCaptured(state);
    // The delta has to be taken first: applyTo uses up the edits and overwrites the baseline they
    // are compared with.
    OperatorDelta delta = edits->deltaFrom(*baseline_);
    try {
        std::move(*edits).applyTo(*baseline_);
    } catch (...) {
        // A half-patched baseline must not pass for the rotation.
        close();
        baseline_.reset();
        throw;
    }
    baseline_->singerCounter = state.nextSingerId;
    baseline_->queueCounter = state.nextQueueEntryId;
    // The fit carries over only when the library is still at the revision it was found for and the
    // step keeps it. stepKeepsFit needs the baseline already patched and its counters already set.
    baselineFits_ = baselineFits_ && fitSongRevision_ == state.songRevision && stepKeepsFit(state, *baseline_, delta);
    close();
    setBaselineRevisions(state);
    baselineFromCapture_ = true;
    // Without a change no step is stored, so the redo stack survives the commit.
    if (emptyDelta(delta)) return false;
    pushStep(std::move(delta));
    return true;
}

bool OperatorHistory::commitCaptured(LibraryState& state) {
    OperatorSnapshot after = captureOperatorSnapshot(state);
    if (!raiseIdCounters(state, after, *baseline_)) return false;
    const bool changed = !after.sameContent(*baseline_);
    // Worked out before setBaseline clears the flag.
    bool fits = baselineFits_ && fitSongRevision_ == state.songRevision;
    if (changed) {
        OperatorDelta delta = diffOperatorSnapshots(*baseline_, after);
        fits = fits && stepKeepsFit(state, after, delta);
        pushStep(std::move(delta));
    }
    close();
    setBaseline(std::move(after), state);
    baselineFromCapture_ = true;
    baselineFits_ = fits;
    return changed;
}

// A new change ends the redo line, as those steps lead on from a rotation that was left. Then the
// oldest steps make room: at capacity 3, pushing D onto A, B, C leaves B, C, D.
void OperatorHistory::pushStep(OperatorDelta delta) {
    Step stored{std::move(delta), 0};
    stored.bytes = stored.delta.countedBytes();
    redo_.clear();
    if (undo_.size() >= capacity_) undo_.erase(undo_.begin());
    undo_.push_back(std::move(stored));
    // Summed anew after each eviction, since both the count and the bytes decide whether another
    // step must go.
    auto undoBytes = [this] {
        uint64_t sum = 0;
        for (const Step& s : undo_) sum = saturatingSize(sum, s.bytes, 1);
        return sum;
    };
    while (historyShouldEvict(undo_.size(), undoBytes())) undo_.erase(undo_.begin());
}

void OperatorHistory::cancelTransaction() noexcept { close(); }

// Leaves no baseline, so the next begin captures the rotation with nothing to compare it to.
void OperatorHistory::clear() noexcept {
    undo_.clear();
    redo_.clear();
    close();
    baseline_.reset();
}

void OperatorHistory::reset(OperatorSnapshot baseline, const LibraryState& state) noexcept {
    undo_.clear();
    redo_.clear();
    close();
    setBaseline(std::move(baseline), state);
}

bool OperatorHistory::step(LibraryState& state, Direction direction) {
    std::vector<Step>& from = direction == Direction::Undo ? undo_ : redo_;
    std::vector<Step>& to = direction == Direction::Undo ? redo_ : undo_;
    if (open_ || from.empty()) return false;
    // A step that swaps the current performance is refused until playback has stopped; other steps
    // may run meanwhile.
    if (from.back().delta.currentChanged && state.playbackState != kStopped) return false;

    // The baseline equals the rotation unless something changed it outside
    // the history; then it stands in for a fresh capture.
    if (baselineMatches(state)) {
        // The short way needs a fitting baseline and song copies at the library's present
        // revision. Any answer but Restored falls through to the whole restore, with the step
        // still on its stack.
        if (baselineFits_ && fitSongRevision_ == state.songRevision && baseline_->songStamp == state.songRevision &&
            restoreStep(state, *baseline_, from.back().delta, direction) == StepRestore::Restored) {
            to.push_back(std::move(from.back()));
            from.pop_back();
            setBaselineRevisions(state);
            baselineFromCapture_ = false;
            return true;
        }
        std::optional<OperatorSnapshot> result = applyOperatorDelta(*baseline_, from.back().delta, direction);
        if (!result || !restoreOperatorSnapshot(state, *result, RestoreHint{&*baseline_})) return false;
        result->songStamp = state.songRevision;
        // The step changes stacks only after the restore succeeded, so a refusal leaves both as
        // they were.
        to.push_back(std::move(from.back()));
        from.pop_back();
        setBaseline(std::move(*result), state);
        baselineFromCapture_ = false;
        baselineFits_ = true;
        fitSongRevision_ = state.songRevision;
        return true;
    }
    // The rotation changed elsewhere, or there is no baseline. Nothing is undone: the journal
    // starts over from the rotation as it is, and the caller gets false.
    OperatorSnapshot now = captureOperatorSnapshot(state);
    if (baseline_ && !raiseIdCounters(state, now, *baseline_)) return false;
    reset(std::move(now), state);
    checkBaselineFit(state);
    baselineFromCapture_ = true;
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
    // An open transaction implies a baseline, because the transaction is closed before a baseline
    // is dropped. The baseline then counts twice, once as the snapshot taken at begin.
    if (open_) sum = saturatingSize(sum, copiedSnapshotBytes(*baseline_, pendingFromCapture_), 1);
    if (baseline_) sum = saturatingSize(sum, copiedSnapshotBytes(*baseline_, baselineFromCapture_), 1);
    return sum;
}

}  // namespace zarn::core
