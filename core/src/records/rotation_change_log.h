// What the rotation edits of LibraryState changed while an operator history
// transaction is open, so that its commit compares only those places.
//
// Each list keeps the stretch of positions that may differ from the list
// at the start (everything before `head` and the last `tail` positions are
// as they were) and, while no edit changed its length, the exact positions.
// The log is only trusted when every revision raised since the start was
// raised by an edit that wrote into it (see RotationEdit); anything else
// (an edit that does not log, a changed field) leaves the caller to compare
// the whole rotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zarn::core {

class LibraryState;

struct ListChanges {
    static constexpr size_t kUntouched = std::numeric_limits<size_t>::max();
    // More exact positions than this and only the stretch is kept.
    static constexpr size_t kSpotLimit = 4096;

    size_t head = kUntouched;
    size_t tail = kUntouched;
    bool sameLength = true;
    std::vector<size_t> spots;  // in edit order, may repeat

    bool touched() const noexcept { return head != kUntouched; }
    // Positions [first, first + removed) of a list of `size` were replaced by `added` new ones.
    void replaced(size_t size, size_t first, size_t removed, size_t added);
};

class RotationChangeLog {
public:
    // Starts afresh against the state as it is now.
    void start(const LibraryState& state);
    // Whether the notes cover every change since start.
    bool complete(const LibraryState& state) const noexcept;

    ListChanges singers;
    ListChanges queue;
    bool current = false;  // the current performance may have changed
    bool noted = false;    // at least one logging edit ran

    // Links the log into the state (none: unlinks); a state that goes
    // first unlinks itself.
    void attach(LibraryState* state) noexcept;
    LibraryState* attached() const noexcept { return state_; }

private:
    friend class RotationEdit;
    friend class ChangeLogLink;
    LibraryState* state_ = nullptr;
    uint64_t rotationRevision_ = 0;  // the revisions the notes account for
    uint64_t queueRevision_ = 0;
    bool broken_ = false;
    int depth_ = 0;
};

// Held by every logging edit for its whole run: the revisions it raises are
// accounted for when it ends normally and nothing unlogged came before.
class RotationEdit {
public:
    explicit RotationEdit(LibraryState& state) noexcept;
    ~RotationEdit();
    RotationEdit(const RotationEdit&) = delete;
    RotationEdit& operator=(const RotationEdit&) = delete;

private:
    LibraryState& state_;
    RotationChangeLog* log_;
    int exceptions_;
};

// The state's pointer to the open transaction's log. Copies of a state
// never share it.
class ChangeLogLink {
public:
    ChangeLogLink() = default;
    ChangeLogLink(const ChangeLogLink&) noexcept {}
    ChangeLogLink& operator=(const ChangeLogLink&) noexcept { return *this; }
    ~ChangeLogLink() {
        if (log_ != nullptr) log_->state_ = nullptr;
    }
    RotationChangeLog* get() const noexcept { return log_; }
    void attach(RotationChangeLog* log) noexcept { log_ = log; }

private:
    RotationChangeLog* log_ = nullptr;
};

}  // namespace zarn::core
