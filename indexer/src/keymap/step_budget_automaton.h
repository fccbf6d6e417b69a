// Wraps an automaton so that every transition spends one step of a budget
// shared by all the automata of one search. When the budget runs out the
// flag is set and nothing matches or can match any more, so the stream
// stops exploring at once.
#pragma once

#include <cstdint>

#include "keymap/automaton.h"

namespace zarn::indexer::keymap {

struct StepBudget {
    uint64_t remaining = 0;
    bool exhausted = false;
};

class StepBudgetAutomaton final : public Automaton {
public:
    StepBudgetAutomaton(const Automaton& inner, StepBudget& budget) : inner_(inner), budget_(budget) {}

    State start() const override { return inner_.start(); }
    bool isMatch(State state) const override { return !budget_.exhausted && inner_.isMatch(state); }
    bool canMatch(State state) const override { return !budget_.exhausted && inner_.canMatch(state); }
    State accept(State state, uint8_t byte) const override;

private:
    const Automaton& inner_;
    StepBudget& budget_;
};

}  // namespace zarn::indexer::keymap
