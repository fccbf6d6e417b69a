// The folder operations of the library: replace it by a folder's songs, or
// add a folder's songs to it. Both replace the whole list in one step.
#include <limits>
#include <stdexcept>

#include "library/library_replacement.h"
#include "media_scan/media_folder_scan.h"

namespace zarn::core {
namespace {

constexpr uint64_t kFolderSongLimit = std::numeric_limits<int32_t>::max();

std::vector<Song> scanFolder(const std::string& folder) {
    std::vector<Song> found = scanMediaFolder(std::filesystem::path(folder));
    if (found.size() > kFolderSongLimit) throw std::length_error("Media folder contains too many songs");
    return found;
}

}  // namespace

uint64_t replaceLibraryFromFolder(LibraryState& library, const std::string& folder) {
    std::vector<Song> found = scanFolder(folder);
    const uint64_t count = found.size();
    replaceLibrary(library, std::move(found));
    return count;
}

uint64_t scanFolderIntoLibrary(LibraryState& library, const std::string& folder) {
    std::vector<Song> found = scanFolder(folder);
    if (found.empty()) return 0;
    const uint64_t count = found.size();
    std::vector<Song> combined;
    if (library.songs.size() > combined.max_size() - found.size())
        throw std::length_error("Additive media library is too large");
    combined.reserve(library.songs.size() + found.size());
    combined.assign(library.songs.begin(), library.songs.end());
    for (Song& song : found) combined.push_back(std::move(song));
    replaceLibrary(library, std::move(combined));
    return count;
}

}  // namespace zarn::core
