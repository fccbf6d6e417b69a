// The values a song sidecar carries, read through the checked entry.
#pragma once

#include <string>
#include <string_view>

namespace zarn::core {

inline constexpr uint64_t kSongSidecarReadLimit = 1048576;

struct SongDocument {
    std::string artist;
    std::string songTitle;
    std::string mediaPath;
    bool filePairHealthBad = false;
    bool venueFavorite = false;
    bool hasText = false;
};

// Throws std::runtime_error when a view coming back breaks the contract.
SongDocument parseSongDocument(std::string_view document, std::string_view expectedMediaPath);

// The sidecar of the media file at `mediaPath` (UTF-8), read with the 1 MiB
// limit; the empty document when there is none, it cannot be read or it
// belongs to another file.
SongDocument readSongSidecar(const std::string& mediaPath);

}  // namespace zarn::core
