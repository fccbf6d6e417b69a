#include "history/id_table.h"

namespace zarn::core {
namespace {

// A flat table wastes at most this many slots per entry (plus a little).
constexpr uint64_t kDenseSpread = 8;
constexpr uint64_t kDenseSlack = 4096;

}  // namespace

IdTable::IdTable(int32_t largestId, size_t expected) {
    const uint64_t span = largestId < 0 ? 1 : static_cast<uint64_t>(largestId) + 1;
    dense_ = span <= kDenseSpread * static_cast<uint64_t>(expected) + kDenseSlack;
    if (dense_) flat_.assign(span, kAbsent);
    else scattered_.reserve(expected);
}

int32_t IdTable::getScattered(int32_t id) const noexcept {
    auto it = scattered_.find(id);
    return it == scattered_.end() ? kAbsent : it->second;
}

bool IdTable::setScattered(int32_t id, int32_t value) {
    if (dense_) {
        // An id beyond the planned span: move everything to the hash map.
        scattered_.reserve(size_ + 1);
        for (size_t i = 0; i < flat_.size(); ++i)
            if (flat_[i] != kAbsent) scattered_.emplace(static_cast<int32_t>(i), flat_[i]);
        flat_ = {};
        dense_ = false;
    }
    auto [it, added] = scattered_.insert_or_assign(id, value);
    size_ += added ? 1 : 0;
    return added;
}

void IdTable::erase(int32_t id) noexcept {
    if (dense_) {
        if (id < 0 || static_cast<size_t>(id) >= flat_.size() || flat_[static_cast<size_t>(id)] == kAbsent) return;
        flat_[static_cast<size_t>(id)] = kAbsent;
        --size_;
        return;
    }
    size_ -= scattered_.erase(id);
}

}  // namespace zarn::core
