// Builds the key map's bytes from keys given in strictly ascending byte
// order, each mapped to its rank (0, 1, 2 ...). Nodes are written as soon as
// no later key can change them, so memory holds only the path of the last
// key, the output bytes and the bounded registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keymap/raw/node.h"
#include "keymap/raw/registry.h"
#include "store/index_result.h"

namespace zarn::indexer::keymap::raw {

class Builder {
public:
    Builder();

    // Refuses an empty key, one over 65536 bytes, and one not after the last.
    IndexStatus insert(std::string_view key);
    uint64_t keyCount() const noexcept { return keyCount_; }
    // Bytes written so far (the finished map is this plus a 24-byte footer).
    uint64_t writtenBytes() const noexcept { return out_.size(); }
    // Writes the remaining nodes and the footer and hands the bytes over;
    // the builder is spent afterwards.
    std::vector<uint8_t> finish();

private:
    struct PendingNode {
        NodeDraft draft;
        // Keys ending here or below the finished transitions: the output
        // the next transition gets, and the node's own count once complete.
        uint64_t keysBelow = 0;
    };
    struct Compiled {
        uint64_t address;
        uint64_t keys;
    };

    Compiled compile(PendingNode& node);
    void freezeBelow(size_t depth);

    std::vector<uint8_t> out_;
    Registry registry_;
    std::vector<PendingNode> path_;  // path_[d]: node reached after d bytes of the last key
    std::string lastKey_;
    uint64_t keyCount_ = 0;
};

}  // namespace zarn::indexer::keymap::raw
