// Accepts every key that begins with a given byte string.
#pragma once

#include <string>
#include <string_view>

#include "keymap/automaton.h"

namespace zarn::indexer::keymap {

// A state is the number of prefix bytes matched so far.
class PrefixAutomaton final : public Automaton {
public:
    explicit PrefixAutomaton(std::string_view prefix) : prefix_(prefix) {}

    State start() const override { return 0; }
    // An empty prefix matches in the start state already, so every key is accepted.
    bool isMatch(State state) const override { return state == prefix_.size(); }
    bool canMatch(State state) const override { return state != kDead; }
    State accept(State state, uint8_t byte) const override;

private:
    // Lies beyond any count of matched bytes.
    static constexpr State kDead = UINT64_MAX;
    std::string prefix_;
};

}  // namespace zarn::indexer::keymap
