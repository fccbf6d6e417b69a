// Which lyric record of a file's ID3 tag to play: the one the operator chose
// by its identity, or without a choice the only record of the preferred kind.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn::core {

enum EmbeddedLyricKind : uint32_t { kEmbeddedLyricPlain = 0, kEmbeddedLyricSynchronized = 1, kEmbeddedLyricOther = 2 };

enum EmbeddedLyricVerdict : uint32_t {
    kEmbeddedLyricNothing = 0,
    kEmbeddedLyricUsable = 1,
    kEmbeddedLyricSelectionMissing = 2,
    kEmbeddedLyricAmbiguous = 3,
    kEmbeddedLyricReadOnly = 4,
    kEmbeddedLyricMpegFrames = 5,
    kEmbeddedLyricTimestampFormat = 6,
    kEmbeddedLyricContentType = 7,
    kEmbeddedLyricUnsupportedKind = 8,
    kEmbeddedLyricOverLimit = 9,
};

struct EmbeddedLyricRecord {
    uint32_t kind = kEmbeddedLyricPlain;
    std::string_view language;
    std::string_view description;
    uint8_t readOnly = 0;
    uint32_t timestampFormat = 0;  // SYLT: 1 MPEG frames, 2 milliseconds
    uint32_t contentType = 0;      // SYLT: 1 lyrics
};

struct EmbeddedLyricChoice {
    uint32_t kind = kEmbeddedLyricPlain;
    std::string_view language;
    std::string_view description;
    uint8_t chosen = 0;
};

struct EmbeddedLyricSelection {
    uint32_t verdict = kEmbeddedLyricNothing;
    uint64_t index = 0;  // of the chosen record; 0 unless one was chosen
};

// Reads only its arguments and never throws.
EmbeddedLyricSelection selectEmbeddedLyricRecord(const EmbeddedLyricRecord* records, uint64_t count,
                                                 const EmbeddedLyricChoice& selection) noexcept;

}  // namespace zarn::core
