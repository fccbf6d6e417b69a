/*
 * Looks up already written nodes by hash, in a table whose sets hold two cells each. The low bits
 * of the hash choose the set, so find and remember must be given the same hashOf result for a
 * node. A cell holds just a hash and an address; the node itself is decoded from the written
 * bytes.
 */
#include "keymap/raw/registry.h"

namespace zarn::indexer::keymap::raw {
namespace {

bool sameNode(const NodeDraft& draft, const std::vector<uint8_t>& written, uint64_t address) {
    Node node;
    if (!Node::decode(written.data(), written.size(), address, node)) return false;
    if (node.isFinal() != draft.final || node.transitionCount() != draft.transitions.size()) return false;
    for (uint32_t i = 0; i < node.transitionCount(); ++i) {
        const Transition t = node.transition(i);
        if (t.label != draft.transitions[i].label || t.target != draft.transitions[i].target) return false;
    }
    return true;
}

}  // namespace

// With setBits 16 the mask is 65535 and there are 131072 cells.
Registry::Registry(uint32_t setBits) : mask_((uint64_t(1) << setBits) - 1), cells_(size_t(2) << setBits) {}

uint64_t Registry::hashOf(const NodeDraft& draft) noexcept {
    uint64_t h = draft.final ? 0x9E3779B97F4A7C15ULL : 0xC2B2AE3D27D4EB4FULL;
    for (const Transition& t : draft.transitions) {
        h ^= t.label + (t.target << 8);
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 29;
    }
    return h;
}

uint64_t Registry::find(const NodeDraft& draft, uint64_t hash, const std::vector<uint8_t>& written) const {
    const size_t set = size_t(hash & mask_) * 2;
    for (size_t i = set; i < set + 2; ++i) {
        const Cell& cell = cells_[i];
        // Different nodes can share a hash, so a hit counts once the written node compares equal.
        if (cell.address != UINT64_MAX && cell.hash == hash && sameNode(draft, written, cell.address)) {
            return cell.address;
        }
    }
    return UINT64_MAX;
}

void Registry::remember(uint64_t hash, uint64_t address) {
    const size_t set = size_t(hash & mask_) * 2;
    cells_[set + 1] = cells_[set];
    cells_[set] = Cell{hash, address};
}

}  // namespace zarn::indexer::keymap::raw
