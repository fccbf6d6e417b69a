// Builds the Song record of one media file: the stored path form, artist
// and title from the file name (separators, " by ", catalogue prefixes),
// overridden by the song's sidecar or taken from an UltraStar header, the
// provider code of a bracketed prefix or suffix, the format word, the CDG
// companion and, for a karaoke ZIP, the archive's identity.
//
// The builders catch nothing: a failing UltraStar preparation, ZIP
// inspection or file-system query propagates and no Song is built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/song.h"

namespace zarn::core {

struct SongNameParts {
    std::string artist;
    std::string title;
};

// For the media folder scan, which has paired the song already: the path is
// kept lexically normal; `companionPath` is empty for none.
Song songFromScannedFile(int32_t id, const std::filesystem::path& mediaPath,
                         const std::filesystem::path& companionPath);
// As above, with the song's sidecar text already read (none when there is
// no sidecar or it could not be read).
Song songFromScannedFile(int32_t id, const std::filesystem::path& mediaPath,
                         const std::filesystem::path& companionPath, const std::optional<std::string>& sidecarText);

// For a single file the core library adds: the path is weakly canonical,
// or `path` itself when that cannot be made; with `companionLookup` set the
// CDG companion is looked up in the file's folder.
Song songFromMediaFile(int32_t id, const std::string& path, bool companionLookup);

// The shared identity of a karaoke ZIP's MP3 and CDG members; null for a
// path whose extension is not .zip. Throws std::invalid_argument for a file
// that is not a regular file or fails the inspection.
std::shared_ptr<const RuzazidZipIdentity> ruzazidZipIdentityOf(const std::filesystem::path& path);

SongNameParts songNamePartsFromStem(std::string_view stem);
SongNameParts namePairFromParts(const std::vector<std::string_view>& pieces, std::string_view separator);

// Control bytes and < > : " \ | ? * become spaces, the ends are trimmed and
// runs of spaces collapse; bytes of 128 and above never change.
std::string cleanSongText(std::string text);

// The file name without its folders, cut before its last '.' unless that
// '.' is the first byte. Only '/' separates folders: a backslash is a legal
// name byte on Linux.
std::string fileStemOf(std::string_view path);

}  // namespace zarn::core
