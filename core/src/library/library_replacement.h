// Exchanging the whole song list under a running show: ids stay with their
// paths, queue and current entries whose files are gone leave, history
// entries stay, and the change happens completely or not at all.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "records/event_state_copy.h"
#include "records/library_state.h"
#include "records/song.h"

namespace zarn::core {

inline constexpr const char* kSongIdsExhaustedMessage = "Song identity space is exhausted";
inline constexpr const char* kEventStateRefusedMessage = "Event state does not fit the new library";

// Replaces the song list by `songs` (their ids are ignored) and reconciles
// the event state with it. On refusal raises std::overflow_error (no id
// left for a new path) or std::runtime_error (the reconciled event state
// was refused) and leaves the library and the event state as they were.
// `pathOrder`, when given, lists the positions of `songs` in path order; it
// is used when every song keeps its place (no empty or repeated path).
void replaceLibrary(LibraryState& library, std::vector<Song> songs, std::vector<uint64_t> pathOrder = {});

// The positions of `songs` in path order, for replaceLibrary.
std::vector<uint64_t> songPathOrder(const std::vector<Song>& songs);

// Checks the copy against the current song list and installs it; false
// and nothing installed when a check fails. The three revisions rise on
// every call.
bool installEventState(LibraryState& library, EventStateCopy copy);

// The `replace_library_from_folder` and `scan_folder` operations; both
// return the number of songs the scan found.
uint64_t replaceLibraryFromFolder(LibraryState& library, const std::string& folder);
uint64_t scanFolderIntoLibrary(LibraryState& library, const std::string& folder);

}  // namespace zarn::core
