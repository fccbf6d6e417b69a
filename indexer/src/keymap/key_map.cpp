/*
 * Checks the bytes of a map once, then walks its nodes down from the root, along one key or over
 * the keys an automaton admits. Both walks add up transition outputs on the way, and the sum at a
 * final node is that key's value. Below the root they decode without the target test, because open
 * has already made it for every node.
 */
#include "keymap/key_map.h"

#include "keymap/raw/footer.h"

namespace zarn::indexer::keymap {

IndexResult<KeyMap> KeyMap::open(std::span<const uint8_t> bytes) {
    const std::optional<raw::Footer> footer = raw::readFooter(bytes.data(), bytes.size());
    if (!footer) return IndexError{"key map has no valid footer"};
    const uint64_t nodesEnd = bytes.size() - raw::kFooterSize;
    if (footer->root >= nodesEnd) return IndexError{"key map root lies outside its nodes"};
    // Nodes lie end to end below the footer, the root last. Every node
    // must decode within them, and point only at the header of another.
    const auto malformed = [](uint64_t address) {
        return IndexError{"key map node at byte " + std::to_string(address) + " is malformed"};
    };
    std::vector<bool> headers(nodesEnd, false);
    // The root test above rules out nodesEnd being 0, so this cannot wrap. A decoded size is at
    // least 1, so the address falls until a node begins at byte 0.
    for (uint64_t address = nodesEnd - 1;;) {
        raw::Node node;
        if (!raw::Node::decode(bytes.data(), nodesEnd, address, node)) return malformed(address);
        headers[address] = true;
        if (node.size() > address) break;
        address -= node.size();
    }
    // Targets lie below their node, where headers are still unmarked during the first pass, so
    // checking them takes a second one.
    for (uint64_t address = nodesEnd - 1;;) {
        raw::Node node;
        raw::Node::decode(bytes.data(), nodesEnd, address, node, false);
        for (uint32_t i = 0; i < node.transitionCount(); ++i) {
            const raw::Transition t = node.transition(i);
            // Strictly ascending labels are what lets find stop early or search by halves.
            if (!headers[t.target] || (i > 0 && node.label(i - 1) >= t.label)) return malformed(address);
        }
        if (node.size() > address) break;
        address -= node.size();
    }
    if (!headers[footer->root]) return IndexError{"key map root lies outside its nodes"};
    KeyMap map;
    map.bytes_ = bytes.data();
    map.nodesEnd_ = nodesEnd;
    map.root_ = footer->root;
    map.keyCount_ = footer->keyCount;
    return map;
}

// With keys a, ab and b, the root's outputs are 0 and 2 and node a's is 1, so ab gives 0 + 1 = 1
// and b gives 2. A default map has nodesEnd_ 0, so decoding its root fails and no key is found.
std::optional<uint64_t> KeyMap::get(std::string_view key) const noexcept {
    if (key.size() > raw::kMaxKeyLength) return std::nullopt;
    raw::Node node;
    if (!raw::Node::decode(bytes_, nodesEnd_, root_, node)) return std::nullopt;
    uint64_t value = 0;
    for (unsigned char c : key) {
        const int index = node.find(c);
        if (index < 0) return std::nullopt;
        const raw::Transition t = node.transition(uint32_t(index));
        value += t.output;
        if (!raw::Node::decode(bytes_, nodesEnd_, t.target, node, false)) return std::nullopt;
    }
    if (!node.isFinal()) return std::nullopt;
    return value;
}

KeyStream::KeyStream(const KeyMap& map, const Automaton& automaton) : map_(map), automaton_(automaton) {
    raw::Node root;
    if (!raw::Node::decode(map.bytes_, map.nodesEnd_, map.root_, root)) return;
    const Automaton::State start = automaton.start();
    if (!automaton.canMatch(start)) return;
    frames_.push_back(Frame{root, 0, start, 0});
    rootPending_ = root.isFinal() && automaton.isMatch(start);
}

bool KeyStream::next() {
    if (rootPending_) {
        rootPending_ = false;
        value_ = 0;
        return true;
    }
    while (!frames_.empty()) {
        Frame& frame = frames_.back();
        if (frame.nextTransition >= frame.node.transitionCount() || !automaton_.canMatch(frame.state)) {
            frames_.pop_back();
            // The root frame stands for no byte, so the key is one shorter than the stack.
            key_.resize(frames_.empty() ? 0 : frames_.size() - 1);
            continue;
        }
        // Most transitions lead nowhere: read the target only past the automaton.
        const uint32_t index = frame.nextTransition++;
        const Automaton::State state = automaton_.accept(frame.state, frame.node.label(index));
        if (!automaton_.canMatch(state) || key_.size() >= raw::kMaxKeyLength) continue;
        const raw::Transition t = frame.node.transition(index);
        raw::Node child;
        if (!raw::Node::decode(map_.bytes_, map_.nodesEnd_, t.target, child, false)) continue;
        // Summed before the push below, which may move the frames and leave the reference
        // dangling.
        const uint64_t output = frame.output + t.output;
        key_.push_back(t.label);
        frames_.push_back(Frame{child, 0, state, output});
        if (child.isFinal() && automaton_.isMatch(state)) {
            value_ = output;
            return true;
        }
    }
    return false;
}

}  // namespace zarn::indexer::keymap
