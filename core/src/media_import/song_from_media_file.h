// Builds the Song record of one media file that the core library adds on
// its own, without touching the library.
//
// What is built so far: the stored path form (weakly canonical), the title
// from the file's stem, the provider code in a bracket of the stem, the
// format from its extension and the identity of a karaoke ZIP. Name parsing,
// sidecars, UltraStar headers and CDG companions join this builder as those
// readers arrive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/song.h"

namespace zarn::core {

// The song of the file at `path` (UTF-8), with the given id. Its path is
// the weakly canonical form, or `path` itself when that cannot be made.
Song songFromMediaFile(int32_t id, const std::string& path, bool companionLookup);

// The identity of the karaoke ZIP at `path`, or none when its extension is
// not ".zip" (any case). Throws std::invalid_argument "Ruzazid ZIP must be a
// regular file" (missing, a folder or a link), "Unable to read karaoke ZIP
// identity", or the inspection's own refusal.
std::shared_ptr<const RuzazidZipIdentity> ruzazidZipIdentityOf(const std::string& path);

// The path with every '\' turned into '/', without its folders, cut before
// its last '.' unless that '.' is the first byte.
std::string fileStemOf(std::string_view path);

// The format word: the lower-cased extension when it is a song media
// extension, else empty.
std::string mediaFormatText(std::string_view path);

}  // namespace zarn::core
