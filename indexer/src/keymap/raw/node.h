// The byte encoding of one key-map node. Nodes are written one after the
// other, children before parents, so every transition points to a lower
// address than the node it leaves: a walk can never loop, whatever the bytes.
//
// Header byte: bit 7 final, bit 6 "one transition". A one-transition node is
// the header, the label and the distance back to its target as a LEB128
// number. Any other node keeps its transition count in bits 0 to 5 (63 means
// 63 plus the next byte), then a byte of widths (low nibble: bytes per
// target distance, high nibble: bytes per output), the labels in ascending
// order, the distances and the outputs of transitions 1 onwards, all little
// endian. The output of the first transition is the final bit: a node's
// outputs count the keys that sort before each of its transitions.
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
    // Decodes the node at `address`; false when its bytes run past `limit`
    // or break the encoding (a target at or after the node itself included).
    static bool decode(const uint8_t* bytes, uint64_t limit, uint64_t address, Node& node) noexcept;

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

// Appends the encoding of `draft` to `out`; its address is out.size() before
// the call and every target must lie below it.
void encodeNode(const NodeDraft& draft, std::vector<uint8_t>& out);

}  // namespace zarn::indexer::keymap::raw
