// Exchanging the whole song list under a running show: ids stay with their
// paths, queue and current entries whose files are gone leave, history
// entries stay, and the change happens completely or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_state_copy.h"
#include "records/library_state.h"
#include "records/song.h"

namespace zarn::core {

inline constexpr const char* kSongIdsExhaustedMessage = "Song identity space is exhausted";
inline constexpr const char* kEventStateRefusedMessage = "Event state does not fit the new library";

// What a replacement prepared apart from the library needs of it: every
// song's path and id, the next song id and a copy of the event state. It is
// taken in short steps, each under the context's lock, so that no step
// holds the lock long; the steps start again when the songs change between
// them.
class ReplacedLibraryView {
public:
    // One step: takes up to `songs` more songs and, once every song is
    // taken, the event state. True when the view is then whole and agrees
    // with `library`; a whole view whose songs are still current only takes
    // the event state again.
    bool step(const LibraryState& library, size_t songs);
    // How often the songs changed under the steps.
    uint64_t restarts() const noexcept { return restarts_; }

    // What tells one state of the song list from another.
    struct SongStamp {
        uint64_t songRevision = 0;
        size_t songCount = 0;
        int32_t nextSongId = 0;
        bool operator==(const SongStamp&) const = default;
    };
    static SongStamp stampOf(const LibraryState& library) noexcept;

private:
    friend class LibraryReplacement;

    bool started_ = false;
    SongStamp stamp_;
    // The paths are copied a step's worth to a block, so the views into
    // earlier blocks stay valid as later ones are added.
    std::vector<std::unique_ptr<char[]>> pathBlocks_;
    std::vector<std::string_view> paths_;
    std::vector<int32_t> ids_;
    EventStateCopy eventState_;
    bool whole_ = false;
    uint64_t serial_ = 0;  // rises with every step
    uint64_t restarts_ = 0;
};

// A replacement of the whole song list, prepared without the context's lock
// and installed under it in one short step of moves. After install the
// object holds the replaced library: destroy it once the lock is released.
class LibraryReplacement {
public:
    // What does not depend on the library replaced: the songs' places
    // (empty and repeated paths dropped, the later song's data at the
    // earlier song's place) and the path index. `songs` and `pathOrder` as
    // for replaceLibrary.
    LibraryReplacement(std::vector<Song> songs, std::vector<uint64_t> pathOrder = {});
    ~LibraryReplacement();
    LibraryReplacement(const LibraryReplacement&) = delete;
    LibraryReplacement& operator=(const LibraryReplacement&) = delete;

    // The number of songs the replacement installs.
    size_t songCount() const noexcept { return songCount_; }

    // Without the lock: the song ids against the view's songs (again only
    // when those changed since the last time), then the event state
    // reconciled with the new list and checked. A refusal is kept for
    // install to raise.
    void prepare(const ReplacedLibraryView& view);
    // Under the lock: when `library` still holds what the view took,
    // installs the prepared library exactly as replaceLibrary would now, or
    // raises its refusal as replaceLibrary does, and answers true. Answers
    // false and changes nothing when the library moved on meanwhile: take
    // the view again and prepare again.
    bool install(LibraryState& library, const ReplacedLibraryView& view);
    // Under the lock: prepares against `library` itself and installs (as
    // replaceLibrary). The song ids are kept when they were prepared
    // against these very songs.
    void installNow(LibraryState& library);

private:
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
    size_t songCount_ = 0;
};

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
