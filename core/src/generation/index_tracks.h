// Core-side adapters of the track table entries, used by the index import
// row by row. Refusals are recorded as boundary rejections (TracksHeader,
// TrackFields, GenerationDecode, IndexImport); answers that contradict the
// adapter's own input are library faults and throw std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::core {

inline constexpr uint64_t kIndexManifestReadLimit = 1048576;
inline constexpr uint64_t kIndexStagingBudget = 268435456;

struct TracksHeaderCheck {
    uint64_t columns = 0;  // 5 or 6 when admitted
    bool admitted = false;
};

struct TrackRowFields {
    // ordinal, media_rel, cdg_rel, artist, title, provider: views into the
    // caller's row; absent fields are empty views with a null pointer.
    std::array<std::string_view, 6> fields{};
    uint64_t count = 0;
    bool admitted = false;
};

TracksHeaderCheck checkIndexTracksHeader(std::string_view line);
TrackRowFields splitIndexTrackRow(std::string_view row, uint64_t rowIndex);
// Throws std::invalid_argument "Invalid generation field" when refused.
std::string decodeGenerationField(std::string_view field);
// Whether `add` more bytes fit the budget after `used`; records IndexImport
// when they do not.
bool admitIndexStagingBytes(uint64_t used, uint64_t add, uint64_t limit);

}  // namespace zarn::core
