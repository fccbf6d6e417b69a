// Loads an index directory whose four files come from the input, split at
// the first three occurrences of the byte 0xFF (manifest, tracks, postings,
// key map), then searches what loads.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "search/index_search.h"
#include "store/index_loader.h"

using namespace zarn::indexer;

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-load-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

void put(const char* name, std::string_view content) {
    std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"manifest.json", "tracks.tsv", "postings.tsv", "keys.fst"};
    for (int i = 0; i < 4; ++i) {
        const size_t cut = i < 3 ? input.find('\xFF') : std::string_view::npos;
        put(names[i], input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    IndexResult<LoadedIndex> index = load_index(folder());
    if (!index.ok()) return 0;
    (void)search_tracks(*index, "ab", 1);
    (void)search_keys(*index, "a", 0, SearchMode::Prefix);
    return 0;
}
