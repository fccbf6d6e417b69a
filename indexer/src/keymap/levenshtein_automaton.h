// Accepts every key within a Levenshtein distance (insertions, deletions and
// substitutions of bytes, at most 3) of a query. It is built up front as a
// deterministic automaton whose states are the reachable rows of the edit
// distance table, kept to the band of cells that can still be within the
// distance; building gives up once it would need more than a state limit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "keymap/automaton.h"

namespace zarn::indexer::keymap {

class LevenshteinAutomaton final : public Automaton {
public:
    static constexpr uint32_t kMaxDistance = 3;

    // None when the automaton needs more than `maxStates` states. A distance
    // above 3 is taken as 3.
    static std::optional<LevenshteinAutomaton> build(std::string_view query, uint32_t distance,
                                                     size_t maxStates);

    size_t stateCount() const noexcept { return matches_.size(); }

    State start() const override { return kStart; }
    bool isMatch(State state) const override { return state < matches_.size() && matches_[state]; }
    bool canMatch(State state) const override { return state != kDead && state < matches_.size(); }
    State accept(State state, uint8_t byte) const override;

private:
    static constexpr State kDead = 0;
    static constexpr State kStart = 1;

    LevenshteinAutomaton() = default;

    std::array<uint8_t, 256> classOf_{};
    uint32_t classCount_ = 0;
    std::vector<uint32_t> next_;  // state * classCount_ + class
    std::vector<uint8_t> matches_;
};

}  // namespace zarn::indexer::keymap
