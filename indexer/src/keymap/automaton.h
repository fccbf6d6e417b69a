// What the key map's ordered stream asks of an automaton over key bytes.
// States are plain 64-bit values, so they copy freely and a wrapper can hand
// its inner automaton's states through unchanged.
#pragma once

#include <cstdint>

namespace zarn::indexer::keymap {

class Automaton {
public:
    using State = uint64_t;

    virtual ~Automaton() = default;
    virtual State start() const = 0;
    // The bytes read so far form an accepted key.
    virtual bool isMatch(State state) const = 0;
    // Some continuation from here may still be accepted; false prunes the walk.
    virtual bool canMatch(State state) const = 0;
    virtual State accept(State state, uint8_t byte) const = 0;
};

}  // namespace zarn::indexer::keymap
