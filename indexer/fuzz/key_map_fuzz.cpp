// Opens arbitrary bytes as a key map; what opens is looked up and streamed
// whole, under a step budget so that a map with very many paths still ends.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "keymap/key_map.h"
#include "keymap/levenshtein_automaton.h"
#include "keymap/prefix_automaton.h"
#include "keymap/step_budget_automaton.h"

using namespace zarn::indexer::keymap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto map = KeyMap::open(std::span<const uint8_t>(data, size));
    if (!map.ok()) return 0;
    map->get("ab");
    map->get(std::string_view(reinterpret_cast<const char*>(data), size < 8 ? size : 8));
    const PrefixAutomaton everything("");
    StepBudget budget{100000, false};
    const StepBudgetAutomaton bounded(everything, budget);
    KeyStream all(*map, bounded);
    while (all.next()) {
        map->get(all.key());
    }
    const auto fuzzy = LevenshteinAutomaton::build("ab", 2, 10000);
    StepBudget fuzzyBudget{100000, false};
    const StepBudgetAutomaton boundedFuzzy(*fuzzy, fuzzyBudget);
    KeyStream near(*map, boundedFuzzy);
    while (near.next()) {
    }
    return 0;
}
