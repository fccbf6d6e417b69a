/*
 * Records which places of the singer list and queue the rotation edits touch, and whether those
 * notes can be relied on. An edit opens a RotationEdit, writes its notes through the LibraryState
 * note methods while the lists still have their old size, and on leaving stamps the log with the
 * revisions reached. complete() compares those stamps with the state's own counters.
 */
#include "records/rotation_change_log.h"

#include <algorithm>
#include <exception>

#include "records/library_state.h"

namespace zarn::core {

void ListChanges::replaced(size_t size, size_t first, size_t removed, size_t added) {
    // Both ends only shrink: replacing 1 position at 3 in a list of 10 gives head 3 and tail 10 -
    // 4 = 6.
    head = std::min(head, first);
    tail = std::min(tail, size - std::min(size, first + removed));
    if (removed != added) sameLength = false;
    // A changed length shifts later positions, so exact spots lose their meaning and only the
    // stretch remains.
    if (!sameLength || spots.size() + removed > kSpotLimit) {
        sameLength = false;
        spots = {};
        return;
    }
    for (size_t i = 0; i < removed; ++i) spots.push_back(first + i);
}

void RotationChangeLog::start(const LibraryState& state) {
    singers = {};
    queue = {};
    current = false;
    noted = false;
    rotationRevision_ = state.rotationRevision;
    queueRevision_ = state.queueRevision;
    broken_ = false;
    depth_ = 0;
}

bool RotationChangeLog::complete(const LibraryState& state) const noexcept {
    return !broken_ && depth_ == 0 && rotationRevision_ == state.rotationRevision &&
           queueRevision_ == state.queueRevision;
}

void RotationChangeLog::attach(LibraryState* state) noexcept {
    if (state_ != nullptr) state_->changeLog.attach(nullptr);
    state_ = state;
    if (state_ != nullptr) state_->changeLog.attach(this);
}

RotationEdit::RotationEdit(LibraryState& state) noexcept
    : state_(state), log_(state.changeLog.get()), exceptions_(std::uncaught_exceptions()) {
    if (log_ == nullptr) return;
    // Revisions raised before this edit by something that does not log.
    if (log_->depth_ == 0 && (log_->rotationRevision_ != state.rotationRevision ||
                              log_->queueRevision_ != state.queueRevision))
        log_->broken_ = true;
    ++log_->depth_;
    log_->noted = true;
}

RotationEdit::~RotationEdit() {
    if (log_ == nullptr) return;
    // Compared with the count at construction, not with zero, so an edit run while another
    // exception unwinds is not taken for a failed one.
    if (std::uncaught_exceptions() > exceptions_) log_->broken_ = true;
    // Nested edits leave the stamping to the outermost one.
    if (--log_->depth_ > 0) return;
    log_->rotationRevision_ = state_.rotationRevision;
    log_->queueRevision_ = state_.queueRevision;
}

void LibraryState::noteSingers(size_t first, size_t removed, size_t added) {
    if (RotationChangeLog* log = changeLog.get()) log->singers.replaced(singers.size(), first, removed, added);
}

void LibraryState::noteQueue(size_t first, size_t removed, size_t added) {
    if (RotationChangeLog* log = changeLog.get()) log->queue.replaced(queue.size(), first, removed, added);
}

void LibraryState::noteCurrent() noexcept {
    if (RotationChangeLog* log = changeLog.get()) log->current = true;
}

}  // namespace zarn::core
