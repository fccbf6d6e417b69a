// The prebuilt search text of a library: every song's five search fields,
// ASCII-lower-cased, one after another in library and field order, with
// per-song offsets, so a search is one scan of contiguous bytes with no
// per-song allocation or case conversion. Read-only once built; may be
// shared by concurrent searches.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library_search/song_query.h"
#include "records/song.h"

namespace zarn::core {

inline constexpr uint64_t kSearchTextSongLimit = 2796202;
// 24 bytes per song plus all field bytes; keeps the 32-bit offsets valid.
inline constexpr uint64_t kSearchTextByteLimit = 64ull * 1024 * 1024;

struct SongSearchText {
    std::string text;
    // The song's start, then the end of each of its five fields.
    std::vector<std::array<uint32_t, kSongSearchFieldCount + 1>> records;
    bool ok = false;
};

// Never throws: a library over the limits, or a failure to allocate, gives ok false.
SongSearchText buildSongSearchText(std::span<const Song> songs);

// Brings a usable text in step with `songs` after the song at `position`
// changed, or was added at the end: afterwards it equals
// buildSongSearchText(songs). False (the text is then unusable) when it
// cannot: it was not usable, the lists do not fit, memory ran out.
bool patchSongSearchText(SongSearchText& searchText, std::span<const Song> songs, size_t position) noexcept;

// The decision of songMatchesQuery for the song at `index`, made on the text.
bool searchTextMatches(const SongSearchText& searchText, size_t index, const SongQuery& query, int32_t selector,
                       int32_t mode);

// The songs for which searchTextMatches is true, found in library order.
// With every word required, one scan of the whole text for the longest
// word picks the candidates; otherwise each song is tested.
class SearchTextScan {
public:
    // All four are referenced, not copied: they must outlive the scan.
    SearchTextScan(const SongSearchText& searchText, const SongQuery& query, int32_t selector, int32_t mode);

    // The first matching song index at or after `from`, or the song count.
    size_t next(size_t from) const;
    // Keeps, in order, the positions below the song count that match.
    void refine(std::vector<uint64_t>& positions) const;
    // Whether next scans the text (rather than testing each song).
    bool scansText() const noexcept { return !key_.empty(); }

private:
    const SongSearchText& text_;
    const SongQuery& query_;
    int32_t selector_;
    int32_t mode_;
    std::string_view key_;
};

}  // namespace zarn::core
