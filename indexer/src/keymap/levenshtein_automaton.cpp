#include "keymap/levenshtein_automaton.h"

#include <algorithm>

namespace zarn::indexer::keymap {
namespace {

// One row of the edit distance table of the query against the bytes read:
// `base` is the first query position whose distance is within the limit,
// `cells` the distances from there on, capped at limit + 1.
struct Row {
    uint32_t base = 0;
    std::array<uint8_t, 2 * LevenshteinAutomaton::kMaxDistance + 1> cells{};
};

// The query positions a step from a row reads: `cells` framed by the capped
// cells on either side, and for each byte class met in the window the bits
// k for which query byte base + k - 1 is of that class.
struct Window {
    std::array<uint8_t, 2 * LevenshteinAutomaton::kMaxDistance + 3> padded{};
    uint32_t last = 0;  // the highest k still inside the query
    uint32_t classCount = 0;
    std::array<uint32_t, 2 * LevenshteinAutomaton::kMaxDistance + 2> classes{};  // ascending
    std::array<uint32_t, 2 * LevenshteinAutomaton::kMaxDistance + 2> masks{};
};

class RowStepper {
public:
    RowStepper(std::string_view query, uint32_t distance, const std::array<uint8_t, 256>& classOf)
        : query_(query), classOf_(classOf), limit_(uint8_t(distance)), cap_(uint8_t(distance + 1)),
          width_(2 * distance + 1) {}

    Row startRow() const {
        Row row;
        for (uint32_t i = 0; i < width_; ++i) row.cells[i] = i <= query_.size() ? uint8_t(std::min<uint32_t>(i, cap_)) : cap_;
        for (uint32_t i = width_; i < row.cells.size(); ++i) row.cells[i] = cap_;
        return row;
    }

    Window window(const Row& row) const {
        Window w;
        w.padded.fill(cap_);
        for (uint32_t k = 0; k < width_; ++k) w.padded[k + 1] = row.cells[k];
        const uint64_t n = query_.size();
        w.last = uint32_t(std::min<uint64_t>(width_, n - row.base));
        for (uint32_t k = row.base == 0 ? 1 : 0; k <= w.last; ++k) {
            const uint32_t c = classOf_[uint8_t(query_[row.base + k - 1])];
            uint32_t at = 0;
            while (at < w.classCount && w.classes[at] < c) ++at;
            if (at == w.classCount || w.classes[at] != c) {
                for (uint32_t j = w.classCount; j > at; --j) {
                    w.classes[j] = w.classes[j - 1];
                    w.masks[j] = w.masks[j - 1];
                }
                w.classes[at] = c;
                w.masks[at] = 0;
                ++w.classCount;
            }
            w.masks[at] |= 1u << k;
        }
        return w;
    }

    // The row after reading a byte that equals the query at the positions
    // of `equal` (see Window); none when no cell is within the distance.
    std::optional<Row> step(const Row& row, const Window& w, uint32_t equal) const {
        std::array<uint8_t, 2 * LevenshteinAutomaton::kMaxDistance + 2> next;
        next.fill(cap_);
        uint8_t left = cap_;  // the new row's cell before the one computed
        for (uint32_t k = 0; k <= w.last; ++k) {
            uint8_t value = std::min<uint8_t>(w.padded[k + 1] + 1, uint8_t(w.padded[k] + ((equal >> k & 1) ? 0 : 1)));
            value = std::min<uint8_t>(std::min<uint8_t>(value, left + 1), cap_);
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
    std::string_view query_;
    const std::array<uint8_t, 256>& classOf_;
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

// The state numbers of the rows met so far: open addressing over packed
// rows, grown at half full. Never holds more than the state limit.
class RowIds {
public:
    RowIds() : slots_(1024) {}

    // The number of `key`, or `fresh` after recording it there.
    uint32_t findOrAdd(uint64_t key, uint32_t fresh) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& slot = slotOf(key);
        if (slot.id != kEmpty) return slot.id;
        slot = Slot{key, fresh};
        ++count_;
        return fresh;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint64_t key = 0;
        uint32_t id = kEmpty;
    };

    Slot& slotOf(uint64_t key) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask) {
            if (slots_[i].id == kEmpty || slots_[i].key == key) return slots_[i];
        }
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.id != kEmpty) slotOf(slot.key) = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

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

    const RowStepper stepper(query, distance, automaton.classOf_);
    RowIds ids;
    std::vector<Row> rows;
    automaton.matches_.push_back(0);  // the dead state
    automaton.next_.assign(automaton.classCount_, uint32_t(kDead));
    auto intern = [&](const Row& row) -> std::optional<uint32_t> {
        const uint32_t fresh = uint32_t(automaton.matches_.size());
        const uint32_t id = ids.findOrAdd(rowKey(row), fresh);
        if (id != fresh) return id;
        if (fresh >= maxStates) return std::nullopt;
        automaton.matches_.push_back(stepper.matches(row) ? 1 : 0);
        automaton.next_.resize(automaton.next_.size() + automaton.classCount_, uint32_t(kDead));
        rows.push_back(row);
        return id;
    };
    if (!intern(stepper.startRow())) return std::nullopt;
    for (size_t done = 0; done < rows.size(); ++done) {
        const size_t state = done + 1;
        const Row from = rows[done];
        // A step reads only the query bytes in the row's window: every class
        // not met there steps as an absent byte does. Stepping the classes in
        // ascending order numbers the states as stepping each class would.
        const Window window = stepper.window(from);
        const std::optional<Row> absent = stepper.step(from, window, 0);
        if (absent) {
            const std::optional<uint32_t> id = intern(*absent);
            if (!id) return std::nullopt;
            uint32_t* targets = automaton.next_.data() + state * automaton.classCount_;
            std::fill(targets, targets + automaton.classCount_, *id);
        }
        for (uint32_t at = 0; at < window.classCount; ++at) {
            const std::optional<Row> next = stepper.step(from, window, window.masks[at]);
            uint32_t target = uint32_t(kDead);
            if (next) {
                const std::optional<uint32_t> id = intern(*next);
                if (!id) return std::nullopt;
                target = *id;
            }
            automaton.next_[state * automaton.classCount_ + window.classes[at]] = target;
        }
    }
    return automaton;
}

Automaton::State LevenshteinAutomaton::accept(State state, uint8_t byte) const {
    if (state >= matches_.size()) return kDead;
    return next_[size_t(state) * classCount_ + classOf_[byte]];
}

}  // namespace zarn::indexer::keymap
