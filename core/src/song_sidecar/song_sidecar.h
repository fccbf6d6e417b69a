// Song sidecar files: written beside every song that pairs with a CDG file,
// kept untouched while current, and never written over a file this system
// did not write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/song.h"
#include "zarn/platform/path_status.h"

namespace zarn::core {

// The media path with its extension replaced by ".json" (a name without an
// extension, or whose only dot leads it, gets ".json" appended).
std::string sidecarPathFor(std::string_view mediaPath);

// The text of the sidecar at `sidecarPath` (UTF-8) read through a link with
// the 1 MiB limit; nothing when it cannot be read, is not a regular file or
// is larger. Throws std::system_error when the path is not UTF-8.
std::optional<std::string> readSidecarText(const std::string& sidecarPath);

// Whether the sidecar at `sidecarPath` names `mediaPath` exactly and holds
// "schema", "version", "filePairHealth" and "venueFavorite". A sidecar that
// is not valid JSON is recorded as a boundary rejection.
bool isSidecarCurrent(const std::string& sidecarPath, std::string_view mediaPath);

// Writes or refreshes the sidecar of a song that has a CDG companion,
// carrying over the favourite mark and pair health. Leaves alone a current
// sidecar, a link, anything that is not a song sidecar of this system, and
// a sidecar that belongs to another media file of the same stem. Reports
// nothing; a failure leaves the earlier file as it was.
void writeSongSidecar(const Song& song);

// What a sidecar path held when looked at once: how it examined (not
// following links) and its text as read with the 1 MiB limit (through a
// link). One look serves both the song record and the writer.
struct SidecarSnapshot {
    platform::PathStatus status;
    std::optional<std::string> text;
};
SidecarSnapshot takeSidecarSnapshot(const std::string& sidecarPath);

// As writeSongSidecar, deciding from `existing` (taken of the song's sidecar
// path) instead of looking again.
void writeSongSidecar(const Song& song, const SidecarSnapshot& existing);

// The two halves of that: the text it would write (none when it leaves the
// path alone), and the writing of such a text.
std::optional<std::string> plannedSongSidecar(const Song& song, const SidecarSnapshot& existing);
void writePlannedSongSidecar(const Song& song, const std::string& text);

}  // namespace zarn::core
