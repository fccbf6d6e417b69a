/*
 * Prepares the query once, then tests the songs in order and copies each match, stopping as soon
 * as the limit is reached.
 */
#include "library_search/library_song_search.h"

#include <algorithm>

#include "library_search/song_query.h"

namespace zarn::core {
namespace {
constexpr uint64_t kUnlimitedReserve = 256;
}  // namespace

std::vector<Song> searchLibrarySongs(std::span<const Song> songs, std::string query, uint64_t limit,
                                     int32_t selector, int32_t mode) {
    const SongQuery matcher = makeSongQuery(std::move(query));
    std::vector<Song> result;
    // Only a starting capacity: for 10000 songs, limit 50 reserves 50 and limit 0 reserves 256.
    result.reserve(static_cast<size_t>(std::min<uint64_t>(songs.size(), limit == 0 ? kUnlimitedReserve : limit)));
    for (const Song& song : songs) {
        if (!songMatchesQuery(song, matcher, selector, mode)) continue;
        result.push_back(song);
        if (limit != 0 && result.size() == limit) break;
    }
    return result;
}

}  // namespace zarn::core
