// The operator's undo and redo journal of rotation changes. A caller opens
// a transaction, runs one change and commits; the commit stores only the
// differences as one step. While a transaction is open the rotation edits
// write what they change into the history's change log, so a commit looks
// only there; when the log cannot account for everything, the rotation is
// captured and compared whole. Undo and redo re-apply a step and replace
// the rotation through restoreOperatorSnapshot, which checks everything;
// once the baseline is known to pass those checks, a step is checked and
// patched in only where it changes the rotation (history/step_restore.h).
//
// The song library, the performance history, the playback state and the
// music volume are never part of a step. A rotation changed outside a
// transaction resets the journal at the next begin, undo or redo. No lock
// of its own: the owner's lock guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/operator_delta.h"
#include "history/operator_snapshot.h"
#include "records/rotation_change_log.h"

namespace zarn::core {

class LibraryState;

class OperatorHistory {
public:
    // The capacity passes the history-capacity rule: 0 is 1, above 512 is 512.
    explicit OperatorHistory(uint64_t capacity);
    ~OperatorHistory();
    OperatorHistory(const OperatorHistory&) = delete;
    OperatorHistory& operator=(const OperatorHistory&) = delete;

    bool beginTransaction(LibraryState& state);
    // False when no transaction is open, when raising the id counters
    // failed (the transaction stays open) or when nothing changed (closed).
    bool commitTransaction(LibraryState& state);
    // Closes an open transaction without touching the rotation.
    void cancelTransaction() noexcept;
    void clear() noexcept;
    bool undo(LibraryState& state) { return step(state, Direction::Undo); }
    bool redo(LibraryState& state) { return step(state, Direction::Redo); }

    uint64_t capacity() const noexcept { return capacity_; }
    size_t undoCount() const noexcept { return undo_.size(); }
    size_t redoCount() const noexcept { return redo_.size(); }
    bool transactionOpen() const noexcept { return open_; }
    // Counted bytes of the steps on both stacks.
    uint64_t deltaBytes() const noexcept;
    // deltaBytes plus the open transaction's snapshot and the baseline.
    uint64_t residentBytes() const noexcept;

private:
    struct Step {
        OperatorDelta delta;
        uint64_t bytes = 0;  // fixed once stored: the capacities no longer change
    };

    bool step(LibraryState& state, Direction direction);
    // The open transaction's snapshot is the baseline itself: nothing can
    // move the baseline while a transaction is open.
    void open(LibraryState& state, bool pendingFromCapture);
    void close() noexcept;
    bool commitLogged(LibraryState& state);
    bool commitCaptured(LibraryState& state);
    void pushStep(OperatorDelta delta);
    // Whether the rotation still equals the baseline. Every change of the
    // rotation raises its revisions, so unchanged revisions spare the
    // element-by-element comparison.
    bool baselineMatches(const LibraryState& state);
    void setBaseline(OperatorSnapshot baseline, const LibraryState& state) noexcept;
    void setBaselineRevisions(const LibraryState& state) noexcept;
    // For a baseline just found equal to the rotation: whether it fits
    // without a whole restore, so that the first undo after the history
    // starts over patches only what its step changes.
    void checkBaselineFit(const LibraryState& state);
    // Empties both stacks; the rotation now is the new baseline.
    void reset(OperatorSnapshot baseline, const LibraryState& state) noexcept;

    uint64_t capacity_;
    std::vector<Step> undo_;  // oldest first
    std::vector<Step> redo_;  // oldest first
    bool open_ = false;
    std::optional<OperatorSnapshot> baseline_;
    // The byte figures count the snapshots as the copies the history would
    // hold if it copied them: a fresh capture reserves its guest texts by
    // doubling, a copy exactly.
    bool pendingFromCapture_ = false;
    bool baselineFromCapture_ = false;
    RotationChangeLog log_;
    uint64_t baselineRotationRevision_ = 0;
    uint64_t baselineQueueRevision_ = 0;
    // The baseline passed every check of a restore with the library at
    // this songRevision: a step then needs checking only where it changes.
    bool baselineFits_ = false;
    uint64_t fitSongRevision_ = 0;
};

// Brings the state's id counters up to the larger of `a`'s and `b`'s, so
// that no id a step may bring back is handed out again; `a` takes the
// raised counters. False when the restore that raises them is refused.
bool raiseIdCounters(LibraryState& state, OperatorSnapshot& a, const OperatorSnapshot& b);

}  // namespace zarn::core
