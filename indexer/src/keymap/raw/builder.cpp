/*
 * Turns sorted keys into nodes, keeping only the last key's path open. Each insert closes the part
 * of that path the new key does not share, deepest node first, then extends it with the new bytes.
 * Closing a node fills in its parent's last target and adds its keys to the parent's count, from
 * which later outputs are taken.
 */
#include "keymap/raw/builder.h"

#include <algorithm>

#include "keymap/raw/footer.h"

namespace zarn::indexer::keymap::raw {

Builder::Builder() { path_.resize(1); }

IndexStatus Builder::insert(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength) {
        return IndexError{"key map key must be 1 to 65536 bytes long"};
    }
    if (keyCount_ > 0 && !(std::string_view(lastKey_) < key)) {
        return IndexError{"key map keys must be added in ascending order without repeats"};
    }
    // The new key sorts after the last, so it is longer than the shared part and its end node is
    // always a fresh one.
    const size_t common = size_t(std::mismatch(lastKey_.begin(), lastKey_.end(), key.begin(), key.end()).first -
                                 lastKey_.begin());
    freezeBelow(common);
    if (path_.size() < key.size() + 1) path_.resize(key.size() + 1);
    for (size_t d = common; d < key.size(); ++d) {
        PendingNode& node = path_[d];
        // Target 0 holds the place until freezeBelow knows the child's address. After a and ab the
        // root counts 2 keys, so b gets output 2.
        node.draft.transitions.push_back(Transition{uint8_t(key[d]), 0, node.keysBelow});
        PendingNode& next = path_[d + 1];
        next.draft.final = false;
        next.draft.transitions.clear();
        next.keysBelow = 0;
    }
    path_[key.size()].draft.final = true;
    path_[key.size()].keysBelow = 1;
    lastKey_.assign(key);
    ++keyCount_;
    return succeeded();
}

// Writes out the nodes of the last key deeper than `depth`: no later key
// can add to them.
void Builder::freezeBelow(size_t depth) {
    for (size_t d = lastKey_.size(); d > depth; --d) {
        const Compiled child = compile(path_[d]);
        PendingNode& parent = path_[d - 1];
        parent.draft.transitions.back().target = child.address;
        parent.keysBelow += child.keys;
    }
}

Builder::Compiled Builder::compile(PendingNode& node) {
    const uint64_t hash = Registry::hashOf(node.draft);
    const uint64_t found = registry_.find(node.draft, hash, out_);
    // An equal node already written is shared, but the parent still needs the key count.
    if (found != UINT64_MAX) return Compiled{found, node.keysBelow};
    const uint64_t address = encodeNode(node.draft, out_);
    registry_.remember(hash, address);
    return Compiled{address, node.keysBelow};
}

std::vector<uint8_t> Builder::finish() {
    freezeBelow(0);
    // Skips the registry so that the root is always written, right before the footer.
    const uint64_t root = encodeNode(path_[0].draft, out_);
    writeFooter(out_, Footer{keyCount_, root});
    lastKey_.clear();
    path_.assign(1, PendingNode{});
    return std::move(out_);
}

}  // namespace zarn::indexer::keymap::raw
