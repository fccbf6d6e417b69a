// The import of one index generation (manifest.json and tracks.tsv) as the
// context's whole song library. Reading, checking, the search text and the
// new library's ids and indexes are done without the context lock; the
// install takes it only in short steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "library_search/song_search_text.h"
#include "records/song.h"

struct zarn_core;

namespace zarn::core {

// Asked before each track table line and twice before installing; false
// cancels the import.
using ImportKeepGoing = std::function<bool()>;

// The songs of a generation, ready to install.
struct StagedGeneration {
    std::vector<Song> songs;
    std::vector<uint64_t> pathOrder;  // positions of `songs` in path order
    SongSearchText searchText;
};

// What the caller of one import learns, independent of the context's last
// error, which other threads may overwrite meanwhile.
struct IndexImportOutcome {
    bool succeeded = false;
    uint32_t songCount = 0;  // songs in the library after a success
    std::string message;     // the failure, empty on success
};

// Thrown by the reading steps with the failure's message.
struct IndexImportFailure {
    const char* message;
};

// Reads and checks the generation in `directory`. Records its boundary
// rejections in the thread's current scope, which collects into `report`,
// and throws IndexImportFailure.
StagedGeneration readIndexGeneration(const std::string& directory, const ImportKeepGoing& keepGoing,
                                     const BoundaryRejectionReport& report);

// Replaces the library and answers the song count. The context's mutex is
// held only to take a view of the library in steps and to check and swap;
// the replaced library is freed after it is released.
uint32_t installIndexGeneration(zarn_core& core, StagedGeneration staged);

// The whole import: the import mutex for the whole run, a failure recorded
// in the last error and the import rejections, success clearing both.
IndexImportOutcome importIndexGeneration(zarn_core& core, const char* directory, const ImportKeepGoing& keepGoing);

}  // namespace zarn::core
