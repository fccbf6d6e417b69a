// The byte encoding of one key-map node. Nodes are written one after the
// other, children before parents, and a node's address is that of its last
// byte, its header; the rest of the node lies just below it. So every
// transition points to a lower address than the node it leaves, and a walk
// can never loop, whatever the bytes.
//
// Header bit 7 set: a non-final node with one transition. Bits 0 to 5 hold
// the label when it is a space, a lower-case letter or a digit (codes 1 to
// 37), else 0 and the label is the byte below the header. Bit 6 says the
// target is the node that ends right below this one; otherwise the distance
// from this node's address to the target follows, downwards, as a LEB128
// number. A chain of single letters thus costs one byte per letter.
//
// Header bit 7 clear: any other node. Bit 6 is the final flag, bits 0 to 5
// the transition count (63 means 63 plus the byte below). Below that, unless
// the node has no transitions, a byte of widths (low nibble: bytes per
// target distance, high nibble: bytes per output); below that, from low to
// high addresses, the labels in ascending order, the distances and the
// outputs of transitions 1 onwards, little endian. The output of the first
// transition is the final bit: a node's outputs count the keys that sort
// before each of its transitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn::indexer::keymap::raw {

struct Transition {
    uint8_t label = 0;
    uint64_t target = 0;
    uint64_t output = 0;
};

// A node decoded in place over the map's bytes; it copies nothing.
class Node {
public:
    // Decodes the node whose header is at `address`; false when its bytes
    // run outside [0, limit) or break the encoding. With `checkTargets`, a
    // target at or after the header is refused too; bytes already checked
    // so (an opened map) may skip that per-transition test.
    static bool decode(const uint8_t* bytes, uint64_t limit, uint64_t address, Node& node,
                       bool checkTargets = true) noexcept;

    uint64_t address() const noexcept { return address_; }
    uint64_t size() const noexcept { return size_; }
    bool isFinal() const noexcept { return final_; }
    uint32_t transitionCount() const noexcept { return count_; }
    uint8_t label(uint32_t index) const noexcept { return labels_ ? labels_[index] : singleLabel_; }
    Transition transition(uint32_t index) const noexcept;
    // Index of the transition on `label`, or -1.
    int find(uint8_t label) const noexcept;

private:
    uint64_t address_ = 0;
    uint64_t size_ = 0;
    bool final_ = false;
    uint32_t count_ = 0;
    const uint8_t* labels_ = nullptr;
    const uint8_t* distances_ = nullptr;
    const uint8_t* outputs_ = nullptr;
    uint8_t distanceWidth_ = 0;
    uint8_t outputWidth_ = 0;
    uint8_t singleLabel_ = 0;
    uint64_t singleTarget_ = 0;
};

// A node as the builder holds it before it is written.
struct NodeDraft {
    bool final = false;
    std::vector<Transition> transitions;  // outputs already filled in
};

// Appends the encoding of `draft` to `out` and returns its address; every
// target must be the address of a node already in `out`.
uint64_t encodeNode(const NodeDraft& draft, std::vector<uint8_t>& out);

}  // namespace zarn::indexer::keymap::raw
