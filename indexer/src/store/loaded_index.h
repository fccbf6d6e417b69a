// An index read into memory: immutable once loaded and safe to search from
// several threads at once. It holds its admission budget until destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "keymap/key_map.h"
#include "store/admission_budget.h"
#include "store/index_format.h"

namespace zarn::indexer {

// The posting table: row i lists the ordinals of the key whose value is i,
// in stored order. Rows live end to end in one array.
class PostingTable {
public:
    PostingTable() { starts_.push_back(0); }
    void appendRow(std::span<const uint32_t> ordinals);
    uint64_t rowCount() const noexcept { return starts_.size() - 1; }
    std::span<const uint32_t> row(uint64_t index) const noexcept {
        return {ordinals_.data() + starts_[index], ordinals_.data() + starts_[index + 1]};
    }
    uint64_t entryCount() const noexcept { return ordinals_.size(); }

private:
    std::vector<uint64_t> starts_;
    std::vector<uint32_t> ordinals_;
};

struct LoadedIndex {
    std::string mediaRoot;
    std::unique_ptr<const std::string> keyMapBytes;  // the bytes keyMap reads in place
    keymap::KeyMap keyMap;
    PostingTable postings;
    std::vector<IndexTrack> tracks;
    std::string indexDir;
    AdmissionBudget budget;
};

}  // namespace zarn::indexer
