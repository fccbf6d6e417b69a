/*
 * Builds the scanning table in two passes: a trie with one node per distinct prefix, then a
 * breadth-first walk that sets failure links, output links and missing transitions. The second
 * pass needs the whole trie, and a scan relies on both having finished.
 */
#include "common_cache/common_word_matcher.h"

#include <stdexcept>

namespace zarn::core {

CommonWordMatcher::CommonWordMatcher(std::span<const std::string_view> words) {
    size_t total = 1;
    for (std::string_view word : words) total += word.size();
    nodes_.reserve(total);
    nodes_.emplace_back();
    for (size_t number = 0; number < words.size(); ++number) {
        int32_t state = 0;
        for (char c : words[number]) {
            int symbol = wordSymbol(static_cast<unsigned char>(c));
            if (symbol < 0) throw std::logic_error("Common-cache word is not ASCII alphanumeric");
            int32_t& next = nodes_[static_cast<size_t>(state)].next[static_cast<size_t>(symbol)];
            if (next < 0) {
                int32_t created = static_cast<int32_t>(nodes_.size());
                // `next` may dangle once the list grows; write through the index.
                nodes_[static_cast<size_t>(state)].next[static_cast<size_t>(symbol)] = created;
                nodes_.emplace_back();
                state = created;
            } else {
                state = next;
            }
        }
        // Of duplicate words the last position wins; an empty word would mark the root, so it is
        // left out.
        if (!words[number].empty()) nodes_[static_cast<size_t>(state)].word = static_cast<int32_t>(number);
    }

    std::vector<int32_t> queue;
    queue.reserve(nodes_.size());
    for (int32_t& child : nodes_[0].next) {
        if (child < 0)
            child = 0;
        else
            queue.push_back(child);
    }
    // Parents come before children, so the row of f, a shallower node than e, is already complete
    // when e borrows from it.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t e = queue[head];
        const int32_t f = nodes_[static_cast<size_t>(e)].failure;
        const Node& failure = nodes_[static_cast<size_t>(f)];
        // Links to the nearest shorter word ending here: with "he" and "she", the node for "she"
        // points to "he", so a scan reports both.
        nodes_[static_cast<size_t>(e)].output = failure.word >= 0 ? f : failure.output;
        for (size_t s = 0; s < kWordSymbolCount; ++s) {
            int32_t child = nodes_[static_cast<size_t>(e)].next[s];
            int32_t viaFailure = nodes_[static_cast<size_t>(f)].next[s];
            if (child < 0) {
                nodes_[static_cast<size_t>(e)].next[s] = viaFailure;
            } else {
                nodes_[static_cast<size_t>(child)].failure = viaFailure;
                queue.push_back(child);
            }
        }
    }
}

}  // namespace zarn::core
