// A multi-word matcher over the word symbols a-z and 0-9 (an Aho-Corasick
// automaton whose transitions are completed through the failure links), so
// scanning a text costs one table step per byte. Lives only during a build.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::core {

inline constexpr int kWordSymbolCount = 36;

// 0-25 for a-z (A-Z folded), 26-35 for 0-9, -1 for a separator.
inline int wordSymbol(unsigned char byte) noexcept {
    if (byte >= 'a' && byte <= 'z') return byte - 'a';
    if (byte >= 'A' && byte <= 'Z') return byte - 'A';
    if (byte >= '0' && byte <= '9') return 26 + (byte - '0');
    return -1;
}

class CommonWordMatcher {
public:
    // Word number = position in `words`. Throws std::logic_error for a
    // word with a byte that is not a word symbol.
    explicit CommonWordMatcher(std::span<const std::string_view> words);

    // Calls report(wordNumber) for every word occurrence; matches never
    // span a separator.
    template <typename Report>
    void scan(std::string_view text, Report&& report) const {
        int32_t state = 0;
        for (char c : text) {
            int symbol = wordSymbol(static_cast<unsigned char>(c));
            if (symbol < 0) {
                state = 0;
                continue;
            }
            state = nodes_[static_cast<size_t>(state)].next[static_cast<size_t>(symbol)];
            const Node& reached = nodes_[static_cast<size_t>(state)];
            if (reached.word >= 0) report(reached.word);
            for (int32_t out = reached.output; out >= 0; out = nodes_[static_cast<size_t>(out)].output)
                report(nodes_[static_cast<size_t>(out)].word);
        }
    }

    size_t nodeCount() const noexcept { return nodes_.size(); }

private:
    struct Node {
        Node() { next.fill(-1); }
        std::array<int32_t, kWordSymbolCount> next;
        int32_t failure = 0;
        int32_t word = -1;
        int32_t output = -1;
    };
    std::vector<Node> nodes_;
};

}  // namespace zarn::core
