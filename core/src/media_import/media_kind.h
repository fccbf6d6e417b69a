// The fixed table of file kinds the library accepts, looked up by
// extension (A-Z folded to lower case, one leading '.' dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn::core {

struct MediaKind {
    std::string_view extension;  // lower case, no dot
    uint32_t mediaClass;         // 0 audio, 1 video, 2 karaoke ZIP, 3 UltraStar text
    uint32_t preparation;        // 0 none, 1 karaoke ZIP inspection, 2 UltraStar preparation
    uint32_t graphics;           // 1 pictures come from a companion CDG file beside the media
    uint32_t lyricsSource;       // 0 companion, 1 companion or tags, 2 UltraStar text, 3 none
};

std::optional<MediaKind> mediaKindForExtension(std::string_view extension) noexcept;

// True when the extension is one of the song media extensions (every kind
// but the UltraStar text).
bool isMediaExtension(std::string_view extension) noexcept;

// True when media of this extension pairs with a CDG file (only mp3).
bool needsCompanionCdg(std::string_view extension) noexcept;

}  // namespace zarn::core
