// A Core Audio Format file as its chunk reader leaves it: the chunk table,
// the first Information chunk's entries and why its metadata is read only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/bytes.h"

namespace tagsmith::caf {

struct CafChunk {
    uint64_t offset = 0;  // of the 12-byte header
    uint64_t size = 0;    // body; an open-ended "data" body runs to the end
    std::array<uint8_t, 4> chunk_type{};
};

// Raw bytes as stored, without the zero terminators; not checked as UTF-8.
struct CafInfoEntry {
    std::string key;
    std::string value;
};

struct CafInformation {
    std::vector<CafInfoEntry> entries;
    Bytes trailing;  // kept verbatim behind the last entry
};

struct CafFile {
    std::optional<size_t> info_index;
    std::vector<CafChunk> chunks;
    CafInformation info;
    std::vector<std::string> warnings;
    bool read_only = false;
    bool midi_present = false;
};

}  // namespace tagsmith::caf
