// The key map: an ordered map from byte-string keys (1 to 65536 bytes) to
// their rank, stored as a minimal acyclic automaton. It is used in place
// over bytes the caller keeps alive; opening checks every node once, so
// lookups and streams over hostile bytes stay in bounds and always end.
// A KeyMap and the bytes under it are read-only: any number of threads may
// look up and stream at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keymap/automaton.h"
#include "keymap/raw/node.h"
#include "store/index_result.h"

namespace zarn::indexer::keymap {

class KeyMap {
public:
    // A map of no keys.
    KeyMap() = default;
    // Checks the bytes and uses them in place; they must outlive the map.
    static IndexResult<KeyMap> open(std::span<const uint8_t> bytes);

    uint64_t keyCount() const noexcept { return keyCount_; }
    std::optional<uint64_t> get(std::string_view key) const noexcept;

private:
    friend class KeyStream;

    const uint8_t* bytes_ = nullptr;
    uint64_t nodesEnd_ = 0;
    uint64_t root_ = 0;
    uint64_t keyCount_ = 0;
};

// The keys an automaton accepts, in ascending byte order, with their values.
// The map and the automaton must outlive the stream.
class KeyStream {
public:
    KeyStream(const KeyMap& map, const Automaton& automaton);

    // Moves to the next accepted key; false at the end.
    bool next();
    // The current key, valid until the next call of next().
    std::string_view key() const noexcept {
        return std::string_view(reinterpret_cast<const char*>(key_.data()), key_.size());
    }
    uint64_t value() const noexcept { return value_; }

private:
    struct Frame {
        raw::Node node;
        uint32_t nextTransition;
        Automaton::State state;
        uint64_t output;
    };

    const KeyMap& map_;
    const Automaton& automaton_;
    std::vector<Frame> frames_;
    std::vector<uint8_t> key_;
    uint64_t value_ = 0;
    bool rootPending_ = false;
};

}  // namespace zarn::indexer::keymap
