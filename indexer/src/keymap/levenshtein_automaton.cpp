#include "keymap/levenshtein_automaton.h"

#include <algorithm>
#include <unordered_map>

namespace zarn::indexer::keymap {
namespace {

// One row of the edit distance table of the query against the bytes read:
// `base` is the first query position whose distance is within the limit,
// `cells` the distances from there on, capped at limit + 1.
struct Row {
    uint32_t base = 0;
    std::array<uint8_t, 2 * LevenshteinAutomaton::kMaxDistance + 1> cells{};
};

class RowStepper {
public:
    RowStepper(std::string_view query, uint32_t distance)
        : query_(query), limit_(uint8_t(distance)), cap_(uint8_t(distance + 1)), width_(2 * distance + 1) {}

    Row startRow() const {
        Row row;
        for (uint32_t i = 0; i < width_; ++i) row.cells[i] = i <= query_.size() ? uint8_t(std::min<uint32_t>(i, cap_)) : cap_;
        for (uint32_t i = width_; i < row.cells.size(); ++i) row.cells[i] = cap_;
        return row;
    }

    // The row after reading `byte`; -1 stands for a byte absent from the query.
    std::optional<Row> step(const Row& row, int byte) const {
        std::array<uint8_t, 2 * LevenshteinAutomaton::kMaxDistance + 2> next{};
        const uint64_t n = query_.size();
        uint8_t left = cap_;  // the new row's cell before the one computed
        for (uint32_t k = 0; k <= width_; ++k) {
            const uint64_t i = uint64_t(row.base) + k;
            uint8_t value = cap_;
            if (i <= n) {
                value = std::min<uint8_t>(cell(row, i) + 1, cap_);
                if (i >= 1) {
                    const uint8_t diagonal = cell(row, i - 1) + (int(uint8_t(query_[i - 1])) == byte ? 0 : 1);
                    value = std::min(value, diagonal);
                }
                value = std::min<uint8_t>(value, left + 1);
                value = std::min(value, cap_);
            }
            next[k] = value;
            left = value;
        }
        uint32_t first = 0;
        while (first <= width_ && next[first] > limit_) ++first;
        if (first > width_) return std::nullopt;
        Row out;
        out.base = row.base + first;
        for (uint32_t k = 0; k < out.cells.size(); ++k) {
            out.cells[k] = (k < width_ && first + k <= width_) ? next[first + k] : cap_;
        }
        return out;
    }

    bool matches(const Row& row) const {
        const uint64_t n = query_.size();
        return n >= row.base && n - row.base < width_ && row.cells[n - row.base] <= limit_;
    }

private:
    uint8_t cell(const Row& row, uint64_t i) const {
        if (i < row.base || i - row.base >= width_) return cap_;
        return row.cells[i - row.base];
    }

    std::string_view query_;
    uint8_t limit_;
    uint8_t cap_;
    uint32_t width_;
};

// Cells hold 0 to 4, three bits each: a row packs into one number.
uint64_t rowKey(const Row& row) {
    uint64_t key = row.base;
    for (uint8_t cell : row.cells) key = key << 3 | cell;
    return key;
}

}  // namespace

std::optional<LevenshteinAutomaton> LevenshteinAutomaton::build(std::string_view query, uint32_t distance,
                                                                size_t maxStates) {
    distance = std::min(distance, kMaxDistance);
    LevenshteinAutomaton automaton;
    // Bytes absent from the query all behave alike: class 0.
    std::vector<int> classBytes{-1};
    for (unsigned char c : query) {
        if (automaton.classOf_[c] == 0) {
            automaton.classOf_[c] = uint8_t(classBytes.size());
            classBytes.push_back(c);
        }
    }
    automaton.classCount_ = uint32_t(classBytes.size());
    if (maxStates < 2) return std::nullopt;

    const RowStepper stepper(query, distance);
    std::unordered_map<uint64_t, uint32_t> ids;
    ids.reserve(1024);
    std::vector<Row> rows;
    automaton.matches_.push_back(0);  // the dead state
    automaton.next_.assign(automaton.classCount_, uint32_t(kDead));
    auto intern = [&](const Row& row) -> std::optional<uint32_t> {
        auto [it, added] = ids.try_emplace(rowKey(row), uint32_t(automaton.matches_.size()));
        if (!added) return it->second;
        if (automaton.matches_.size() >= maxStates) return std::nullopt;
        automaton.matches_.push_back(stepper.matches(row) ? 1 : 0);
        automaton.next_.resize(automaton.next_.size() + automaton.classCount_, uint32_t(kDead));
        rows.push_back(row);
        return it->second;
    };
    if (!intern(stepper.startRow())) return std::nullopt;
    for (size_t done = 0; done < rows.size(); ++done) {
        const uint32_t state = uint32_t(done + 1);
        const Row from = rows[done];
        for (uint32_t c = 0; c < automaton.classCount_; ++c) {
            const std::optional<Row> next = stepper.step(from, classBytes[c]);
            if (!next) continue;
            const std::optional<uint32_t> id = intern(*next);
            if (!id) return std::nullopt;
            automaton.next_[size_t(state) * automaton.classCount_ + c] = *id;
        }
    }
    return automaton;
}

Automaton::State LevenshteinAutomaton::accept(State state, uint8_t byte) const {
    if (state >= matches_.size()) return kDead;
    return next_[size_t(state) * classCount_ + classOf_[byte]];
}

}  // namespace zarn::indexer::keymap
