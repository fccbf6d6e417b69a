/*
 * Spends one shared step per transition; after N steps, call N + 1 sets the flag and gives the
 * inner start state.
 */
#include "keymap/step_budget_automaton.h"

namespace zarn::indexer::keymap {

Automaton::State StepBudgetAutomaton::accept(State state, uint8_t byte) const {
    if (budget_.remaining == 0) {
        budget_.exhausted = true;
        return inner_.start();
    }
    --budget_.remaining;
    return inner_.accept(state, byte);
}

}  // namespace zarn::indexer::keymap
