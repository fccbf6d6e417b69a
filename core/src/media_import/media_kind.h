// The fixed table of file kinds the library accepts, and the tests that
// decide what a file is: by extension (A-Z folded to lower case), and by
// content when the extension does not tell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarn::core {

struct MediaKind {
    std::string_view extension;  // lower case, no dot
    uint32_t mediaClass;         // 0 audio, 1 video, 2 karaoke ZIP, 3 UltraStar text
    uint32_t preparation;        // 0 none, 1 karaoke ZIP inspection, 2 UltraStar preparation
    uint32_t graphics;           // 1 pictures come from a companion CDG file beside the media
    uint32_t lyricsSource;       // 0 companion, 1 companion or tags, 2 UltraStar text, 3 none
};

// One leading '.' is dropped; the rest is compared with each row.
std::optional<MediaKind> mediaKindForExtension(std::string_view extension) noexcept;

// The extension of a path's file name from its last dot on, lower-cased in
// the ASCII range; empty for ".", "..", a name without a dot and a name
// whose only dot leads it.
std::string lowerExtensionOf(const std::filesystem::path& path);
// The same for a bare file name.
std::string lowerExtensionOfName(std::string_view name);

// The row of the path's extension; for a file without a known extension,
// the mp4 or mp3 row when its content says so (regular files only, links
// not followed).
std::optional<MediaKind> mediaKindOfFile(const std::filesystem::path& path);

// True when the path's extension is one of the song media extensions (every
// kind but the UltraStar text).
bool isMediaExtension(const std::filesystem::path& path);
// The same for an extension already taken and lower-cased.
bool isMediaExtensionText(std::string_view lowerExtension) noexcept;

// The song's format word: the lower-cased extension when it is a media
// extension, else "mp4" or "mp3" by content, else empty.
std::string mediaFormatText(const std::filesystem::path& path);

bool isCdgExtension(const std::filesystem::path& path);

// True when media of this extension pairs with a CDG file (only mp3).
bool needsCompanionCdg(std::string_view extension) noexcept;

// Whether a karaoke ZIP or UltraStar text is a usable song: a regular file
// (links not followed) whose kind's preparation succeeds. Never throws for
// a bad file.
bool isUsableSongFile(const std::filesystem::path& path);

}  // namespace zarn::core
