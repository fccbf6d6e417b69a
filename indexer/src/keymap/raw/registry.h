// The bounded registry of written nodes: finds an equal node already in the
// output so that shared suffixes are stored once. It is a fixed-size table
// of two-way sets (the older entry gives way), so memory stays the same
// however many keys are built; a node pushed out is only stored again, never
// lost, and the map stays correct, only slightly less compact.
#pragma once

#include <cstdint>
#include <vector>

#include "keymap/raw/node.h"

namespace zarn::indexer::keymap::raw {

class Registry {
public:
    explicit Registry(uint32_t setBits = 16);

    // The address of a written node equal to `draft`, or UINT64_MAX. `hash`
    // is the draft's hash from hashOf().
    uint64_t find(const NodeDraft& draft, uint64_t hash, const std::vector<uint8_t>& written) const;
    void remember(uint64_t hash, uint64_t address);

    static uint64_t hashOf(const NodeDraft& draft) noexcept;

private:
    struct Cell {
        uint64_t hash = 0;
        uint64_t address = UINT64_MAX;
    };
    uint64_t mask_;
    std::vector<Cell> cells_;  // two per set, the newer first
};

}  // namespace zarn::indexer::keymap::raw
