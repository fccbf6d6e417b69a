// A map from positive 32-bit ids to 32-bit values for the operator
// history's list work. Ids of a rotation are handed out in sequence, so
// they usually sit close together: then the table is a flat array indexed
// by id and every lookup is one load. Scattered ids fall back to a hash map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace zarn::core {

class IdTable {
public:
    static constexpr int32_t kAbsent = std::numeric_limits<int32_t>::min();

    // Room for ids up to `largestId` among about `expected` entries.
    IdTable(int32_t largestId, size_t expected);

    // The flat cases inline: the list work calls these once per item.
    int32_t get(int32_t id) const noexcept {
        if (dense_) return id < 0 || static_cast<size_t>(id) >= flat_.size() ? kAbsent : flat_[static_cast<size_t>(id)];
        return getScattered(id);
    }
    bool contains(int32_t id) const noexcept { return get(id) != kAbsent; }
    // True when the id was not yet present.
    bool set(int32_t id, int32_t value) {
        if (dense_ && id >= 0 && static_cast<size_t>(id) < flat_.size()) {
            int32_t& slot = flat_[static_cast<size_t>(id)];
            const bool added = slot == kAbsent;
            slot = value;
            size_ += added ? 1 : 0;
            return added;
        }
        return setScattered(id, value);
    }
    void erase(int32_t id) noexcept;
    size_t size() const noexcept { return size_; }

    // Calls visit(id, value) for every entry, in ascending id order.
    template <typename Visit>
    void forEachSorted(Visit&& visit) const;

private:
    int32_t getScattered(int32_t id) const noexcept;
    bool setScattered(int32_t id, int32_t value);

    bool dense_ = true;
    std::vector<int32_t> flat_;
    std::unordered_map<int32_t, int32_t> scattered_;
    size_t size_ = 0;
};

template <typename Visit>
void IdTable::forEachSorted(Visit&& visit) const {
    if (dense_) {
        for (size_t id = 0; id < flat_.size(); ++id)
            if (flat_[id] != kAbsent) visit(static_cast<int32_t>(id), flat_[id]);
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> entries(scattered_.begin(), scattered_.end());
    std::sort(entries.begin(), entries.end());
    for (const auto& [id, value] : entries) visit(id, value);
}

}  // namespace zarn::core
