/*
 * Advances a count of matched prefix bytes; a full match and a failure both stick.
 */
#include "keymap/prefix_automaton.h"

namespace zarn::indexer::keymap {

Automaton::State PrefixAutomaton::accept(State state, uint8_t byte) const {
    if (state == kDead || state == prefix_.size()) return state;
    return uint8_t(prefix_[state]) == byte ? state + 1 : kDead;
}

}  // namespace zarn::indexer::keymap
