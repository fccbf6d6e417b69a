/*
 * Writes small but complete index directories for the tests and supplies temporary folders and
 * whole-file reading and writing. writeIndexDirectory gathers the postings from the tracks first,
 * then sorts the keys and feeds the key map and the posting table from the same sorted list. It
 * makes keys, resolves paths and escapes fields with the store's own functions, so a fixture
 * follows the same rules as the code under test.
 */
#include "index_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <algorithm>
#include <unordered_map>
#include <sstream>
#include <stdexcept>

#include "keymap/raw/builder.h"
#include "search/index_key.h"
#include "store/index_field.h"
#include "store/index_path.h"

namespace zarn::indexer::testing {

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

size_t writeIndexDirectory(const std::filesystem::path& dir, const FixtureIndex& index) {
    std::filesystem::create_directories(dir);
    std::unordered_map<std::string, std::vector<uint32_t>> postings;
    std::string tracks = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n";
    for (size_t ordinal = 0; ordinal < index.tracks.size(); ++ordinal) {
        const FixtureTrack& t = index.tracks[ordinal];
        tracks += std::to_string(ordinal) + '\t' + escape_field(t.mediaPath) + '\t' + escape_field(t.cdgPath) + '\t' +
                  escape_field(t.artist) + '\t' + escape_field(t.title) + '\t' + escape_field(t.provider) + '\n';
        const std::string resolved = resolve_index_path(index.mediaRoot, t.mediaPath).value();
        for (const std::string& key : track_keys({t.title, t.artist, t.provider, resolved})) {
            if (key.size() < 2) continue;
            std::vector<uint32_t>& list = postings[key];
            // Tracks are visited in ascending order, so looking at the last entry is enough to
            // store an ordinal once when a track yields the same key twice, and each list comes
            // out ascending.
            if (list.empty() || list.back() != ordinal) list.push_back(uint32_t(ordinal));
        }
    }
    std::string postingText;
    keymap::raw::Builder builder;
    // Pointers to the map's entries avoid copying the lists; they stay valid because the map is
    // not changed again.
    std::vector<const std::pair<const std::string, std::vector<uint32_t>>*> sorted;
    sorted.reserve(postings.size());
    for (const auto& row : postings) sorted.push_back(&row);
    // The hash map has no useful order. Row i of the posting table belongs to the key with value
    // i, so the builder and the table must receive the keys in one shared order.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* row : sorted) {
        const auto& [key, ordinals] = *row;
        if (!builder.insert(key).ok()) throw std::runtime_error("key map refused " + key);
        // A key found in tracks 0 and 2 becomes one line: the key, 0 and 2, separated by tabs.
        postingText += key;
        for (uint32_t ordinal : ordinals) postingText += '\t' + std::to_string(ordinal);
        postingText += '\n';
    }
    const std::vector<uint8_t> keyBytes = builder.finish();
    writeFile(dir / "tracks.tsv", tracks);
    writeFile(dir / "postings.tsv", postingText);
    writeFile(dir / "keys.fst", std::string(keyBytes.begin(), keyBytes.end()));
    // The track, key and byte counts are computed from what was just written, so the manifest
    // agrees with the other three files.
    writeFile(dir / "manifest.json",
              "{\n  \"schema\": \"zarn.fst-index.v1\",\n"
              "  \"companionPolicy\": \"unicode17-nfd-simple-unique-v1\",\n"
              "  \"zipMemberLimits\": {\"audioBytes\": 268435456, \"graphicsBytes\": 67108864},\n"
              "  \"mediaRoot\": \"" + index.mediaRoot + "\",\n  \"mediaRoots\": [\"" + index.mediaRoot + "\"],\n"
              "  \"tracks\": " + std::to_string(index.tracks.size()) + ",\n  \"keys\": " +
                  std::to_string(postings.size()) + ",\n  \"indexBytes\": " + std::to_string(keyBytes.size()) +
                  ",\n  \"scanMs\": 1.000000,\n  \"buildMs\": 2.000000,\n  \"createdUnix\": 1700000000\n}\n");
    return postings.size();
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-index-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the final
    // folder name is known only after the call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarn::indexer::testing
