// An UltraStar song file read under a size limit, parsed, and its audio
// reference resolved to one readable file inside the song's own folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lyrics/lyric_document.h"

namespace zarn::core {

struct PreparedUltraStarSong {
    LyricDocument timeline;
    std::filesystem::path audioPath;  // canonical, absolute
    std::string text;                 // the song file's bytes as read
};

// Answers true when the work should stop; an empty check never stops.
using CancellationCheck = std::function<bool()>;

// Throws std::invalid_argument for a refused song or audio file (and the
// parser's refusals), std::filesystem::filesystem_error when the file
// system itself fails. Writes nothing.
PreparedUltraStarSong prepareUltraStarSong(const std::filesystem::path& songPath,
                                           const CancellationCheck& cancelled);

}  // namespace zarn::core
