// Writes small index directories for the tests (and the benchmarks) the way
// the index builder lays them out: tracks in media path order, the keys of
// each track, the posting table, the key map and the manifest.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarn::indexer::testing {

struct FixtureTrack {
    std::string mediaPath;  // stored as given
    std::string cdgPath;
    std::string artist;
    std::string title;
    std::string provider;
};

struct FixtureIndex {
    std::string mediaRoot = "/media";
    std::vector<FixtureTrack> tracks;  // in ordinal order
};

// Writes the four files into `dir` (created when missing); returns the
// number of keys.
size_t writeIndexDirectory(const std::filesystem::path& dir, const FixtureIndex& index);

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

// A fresh empty folder under the system's temporary folder, removed when
// the object ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zarn::indexer::testing
