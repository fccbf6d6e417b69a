/*
 * Runs a query against the loaded index in two stages. search walks the key map once for each
 * variant of the normalised query and gathers distinct posting numbers, and resolve_matches turns
 * those numbers into track ordinals. search_keys stops after the first stage and returns the
 * count, while search_tracks runs both in fuzzy mode. One step budget is shared by all the
 * variants, and passing a work limit returns an error, never a partial result.
 */
#include "search/index_search.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "keymap/levenshtein_automaton.h"
#include "keymap/prefix_automaton.h"
#include "keymap/step_budget_automaton.h"
#include "search/index_key.h"
#include "store/admission_budget.h"

namespace zarn::indexer {
namespace {

IndexStatus checkQuery(std::string_view query) {
    if (query.size() > kQueryLimit || query.find('\0') != std::string_view::npos) return admission_error();
    return succeeded();
}

}  // namespace

std::vector<std::string> query_variants(std::string_view normalized) {
    std::vector<std::string> variants{std::string(normalized)};
    // For b a the list becomes b a, a b and the pair a b, and the duplicate is dropped below.
    // Eight distinct words give at most 30 variants: the text, its sorted form and 28 pairs.
    const std::string sorted = sorted_words_key(normalized);
    if (sorted != normalized) variants.push_back(sorted);
    for (std::string& pair : word_pair_keys(normalized)) variants.push_back(std::move(pair));
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    return variants;
}

IndexResult<std::vector<uint64_t>> search(const LoadedIndex& index, std::string_view normalized,
                                          uint32_t distance, SearchMode mode) {
    // A larger distance is lowered to the maximum, not refused.
    const uint32_t d = std::min(distance, keymap::LevenshteinAutomaton::kMaxDistance);
    keymap::StepBudget steps{kSearchSteps, false};
    std::unordered_set<uint64_t> matched;
    for (const std::string& variant : query_variants(normalized)) {
        std::unique_ptr<keymap::Automaton> automaton;
        if (mode == SearchMode::Prefix) {
            automaton = std::make_unique<keymap::PrefixAutomaton>(variant);
        } else {
            std::optional<keymap::LevenshteinAutomaton> fuzzy =
                keymap::LevenshteinAutomaton::build(variant, d, kMaxAutomatonStates);
            if (!fuzzy) return work_budget_error();
            automaton = std::make_unique<keymap::LevenshteinAutomaton>(std::move(*fuzzy));
        }
        // The wrapper keeps references to the automaton and to steps, so both must outlive the
        // stream.
        const keymap::StepBudgetAutomaton bounded(*automaton, steps);
        keymap::KeyStream stream(index.keyMap, bounded);
        while (stream.next()) {
            // Several keys or variants can lead to one posting; testing for repeats first keeps
            // them from counting towards the limit.
            if (matched.count(stream.value())) continue;
            if (matched.size() >= kMaxMatchedPostings) return work_budget_error();
            matched.insert(stream.value());
        }
        // An exhausted budget makes the stream end as if no keys were left, so the flag must be
        // checked before the matches are used.
        if (steps.exhausted) return work_budget_error();
    }
    std::vector<uint64_t> numbers(matched.begin(), matched.end());
    // The set has no fixed order; sorting also settles the order in which resolve_matches meets
    // the tracks.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

IndexResult<std::vector<uint32_t>> resolve_matches(const LoadedIndex& index, const std::vector<uint64_t>& numbers) {
    std::vector<bool> seen(index.tracks.size(), false);
    std::vector<uint32_t> ordinals;
    uint64_t visited = 0;
    try {
        for (uint64_t number : numbers) {
            if (number >= index.postings.rowCount()) return IndexError{"missing index posting"};
            for (uint32_t ordinal : index.postings.row(number)) {
                // Entries are counted before repeats are skipped, because a repeated ordinal still
                // costs a visit.
                if (++visited > kMaxVisitedEntries) return work_budget_error();
                if (ordinal >= index.tracks.size()) return IndexError{"missing index track"};
                if (seen[ordinal]) continue;
                seen[ordinal] = true;
                ordinals.push_back(ordinal);
            }
        }
    } catch (const std::bad_alloc&) {
        return admission_error();
    }
    return ordinals;
}

IndexResult<uint64_t> search_keys(const LoadedIndex& index, std::string_view query, uint32_t distance,
                                  SearchMode mode) {
    IndexStatus checked = checkQuery(query);
    if (!checked) return std::move(checked).takeError();
    const std::string normalized = normalize_key(query);
    // A query without ASCII letters or digits, such as !!!, leaves nothing to search and gives
    // zero matches, not an error.
    if (normalized.empty()) return uint64_t(0);
    IndexResult<std::vector<uint64_t>> numbers = search(index, normalized, distance, mode);
    if (!numbers) return std::move(numbers).takeError();
    return uint64_t(numbers->size());
}

IndexResult<std::vector<uint32_t>> search_tracks(const LoadedIndex& index, std::string_view query,
                                                 uint32_t distance) {
    IndexStatus checked = checkQuery(query);
    if (!checked) return std::move(checked).takeError();
    const std::string normalized = normalize_key(query);
    if (normalized.empty()) return std::vector<uint32_t>();
    IndexResult<std::vector<uint64_t>> numbers = search(index, normalized, distance, SearchMode::Fuzzy);
    if (!numbers) return std::move(numbers).takeError();
    return resolve_matches(index, *numbers);
}

}  // namespace zarn::indexer
