// C entries of the song search, the library pages and the library snapshot.
#include <limits>
#include <memory>

#include "context/core_context.h"
#include "context/core_thread_state.h"
#include "context/entry_guard.h"
#include "library/library_pages.h"
#include "library/library_snapshot.h"
#include "zarn/library.h"

using namespace zarn::core;

namespace {

int32_t countAnswer(uint64_t count) noexcept {
    // Caps instead of wrapping: 3,000,000,000 comes back as 2,147,483,647, where a bare cast would
    // give a negative count.
    return static_cast<int32_t>(std::min<uint64_t>(count, std::numeric_limits<int32_t>::max()));
}

// The search and page entries answer 0 for a refusal as for no match; the
// last error they leave belongs to this call alone, so a caller can tell the
// two apart.
int32_t searchEntry(zarn_core* core, const char* query, SearchRequest request, const char* provider) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        c.lastError.clear();
        std::optional<std::string> filter = readProviderFilter(provider);
        if (!filter) return 0;
        // The request is a copy of the caller's, so the checked filter can be moved into it. The
        // entries below leave this field empty.
        request.provider = std::move(*filter);
        return countAnswer(runSongSearch(c, query, request));
    });
}

// The song of row n of a result list, or null when the row or its stored
// position is out of range.
const Song* rowSong(const zarn_core& core, const std::vector<uint64_t>& rows, int32_t n) noexcept {
    // Result rows are positions in the song vector, not song ids. If the list holds 5 and 0, row 0
    // means songs[5].
    if (n < 0 || static_cast<size_t>(n) >= rows.size()) return nullptr;
    uint64_t position = rows[static_cast<size_t>(n)];
    // A stored position can outlast the library it was made for. This keeps a row from an earlier,
    // longer library from reading past the end.
    if (position >= core.library.songs.size()) return nullptr;
    return &core.library.songs[static_cast<size_t>(position)];
}

using RowList = std::vector<uint64_t> LibrarySearchState::*;

// `list` is a pointer to member that picks the search results or the page rows, so both families
// of readers share the same range checks. 0 means there is no such row.
int32_t rowSongId(zarn_core* core, RowList list, int32_t n) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        const Song* song = rowSong(c, c.search.*list, n);
        return song ? song->id : 0;
    });
}

// Works like rowSongId, with a second member pointer choosing the text field. The text is copied
// under the lock, so a later search or library change does not alter what was returned.
const char* rowText(zarn_core* core, RowList list, int32_t n, std::string Song::*field) noexcept {
    return lockedEntry(core, "", [&](zarn_core& c) {
        const Song* song = rowSong(c, c.search.*list, n);
        return song ? returnText(song->*field) : "";
    });
}

// Takes no lock and makes no copy: the pointer leads into the snapshot and holds until that is
// freed. Unlike the texts from rowText, several can therefore be kept at once.
const char* snapshotText(const zarn_library_snapshot* snapshot, int32_t n, LibrarySnapshotText text) noexcept {
    if (snapshot == nullptr || n < 0 || static_cast<size_t>(n) >= snapshot->rows.size()) return "";
    return snapshot->rows[static_cast<size_t>(n)][text].c_str();
}

constexpr RowList kResults = &LibrarySearchState::searchResults;
constexpr RowList kPage = &LibrarySearchState::pageRows;

}  // namespace

extern "C" {

int32_t zarn_core_search(zarn_core* core, const char* query, int32_t limit) noexcept {
    // The plain search is the filtered one with the file name field, word 0, `recent` off and no
    // provider given.
    return searchEntry(core, query, SearchRequest{limit, kEntryFieldFileName, 0, false, {}}, nullptr);
}

int32_t zarn_core_search_filtered(zarn_core* core, const char* query, int32_t limit, int32_t field, int32_t word,
                                  int32_t recent, int32_t /*venue: selects nothing*/) noexcept {
    // Any nonzero `recent` counts as true.
    return searchEntry(core, query, SearchRequest{limit, field, word, recent != 0, {}}, nullptr);
}

int32_t zarn_core_search_with_provider(zarn_core* core, const char* query, int32_t limit, int32_t field,
                                       int32_t word, int32_t recent, int32_t /*venue*/,
                                       const char* provider) noexcept {
    return searchEntry(core, query, SearchRequest{limit, field, word, recent != 0, {}}, provider);
}

int32_t zarn_core_search_rows(zarn_core* core, const char* query, int32_t limit, zarn_search_row_callback row,
                              void* user) noexcept {
    // Refused before the search runs, so the stored results and the last error stay as they were.
    if (row == nullptr) return 0;
    return lockedEntry(core, 0, [&](zarn_core& c) {
        c.lastError.clear();
        // This also fills the stored result list, so the zarn_core_search_result readers see the
        // same rows afterwards.
        const uint64_t count = runSongSearch(c, query, SearchRequest{limit, kEntryFieldFileName, 0, false, {}});
        for (uint64_t n = 0; n < count; ++n) {
            const Song* song = rowSong(c, c.search.searchResults, static_cast<int32_t>(n));
            // A skipped row still counts in the answer, so the number returned is that of the
            // matches, not of the callback's runs.
            if (song == nullptr) continue;
            // The callback runs with the context's lock held and gets pointers into the song
            // itself, so it must copy any text it keeps. It may call readers on this thread, as
            // the mutex is recursive, but must not start another search or change the library:
            // that would disturb the rows and songs being walked.
            row(user, song->id, song->title.data(), song->title.size(), song->artist.data(), song->artist.size());
        }
        return countAnswer(count);
    });
}

// Reads the size of the stored list without searching again.
int32_t zarn_core_search_result_count(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return countAnswer(c.search.searchResults.size()); });
}
int32_t zarn_core_search_result_song_id(zarn_core* core, int32_t n) noexcept { return rowSongId(core, kResults, n); }
const char* zarn_core_search_result_path(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::path);
}
const char* zarn_core_search_result_title(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::title);
}
const char* zarn_core_search_result_artist(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::artist);
}
const char* zarn_core_search_result_format(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::format);
}
const char* zarn_core_search_result_cdg_path(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::cdgPath);
}
const char* zarn_core_search_result_provider(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kResults, n, &Song::ruzazidProvider);
}

int32_t zarn_core_query_library_page(zarn_core* core, const char* query, int32_t offset, int32_t page_size,
                                     int32_t field, int32_t word, int32_t recent, int32_t venue,
                                     const char* provider) noexcept {
    return lockedEntry(core, 0, [&](zarn_core& c) {
        c.lastError.clear();
        std::optional<std::string> filter = readProviderFilter(provider);
        if (!filter) return 0;
        // Unlike the search entries, this one passes `venue` on, made a bool in the same way as
        // `recent`.
        PageRequest request{offset, page_size, field, word, recent != 0, venue != 0, std::move(*filter)};
        return countAnswer(queryLibraryPage(c, query, request));
    });
}

// The page readers below accept rows from 0 to one less than this count, whatever offset the query
// used.
int32_t zarn_core_library_page_count(zarn_core* core) noexcept {
    return lockedEntry(core, 0, [](zarn_core& c) { return countAnswer(c.search.pageRows.size()); });
}
int32_t zarn_core_library_page_song_id(zarn_core* core, int32_t n) noexcept { return rowSongId(core, kPage, n); }
const char* zarn_core_library_page_path(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::path);
}
const char* zarn_core_library_page_title(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::title);
}
const char* zarn_core_library_page_artist(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::artist);
}
const char* zarn_core_library_page_format(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::format);
}
const char* zarn_core_library_page_cdg_path(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::cdgPath);
}
const char* zarn_core_library_page_provider(zarn_core* core, int32_t n) noexcept {
    return rowText(core, kPage, n, &Song::ruzazidProvider);
}

zarn_library_snapshot* zarn_core_library_snapshot(zarn_core* core) noexcept {
    // Only the building needs the context and its lock; the snapshot readers below take neither.
    return lockedEntry(core, static_cast<zarn_library_snapshot*>(nullptr), [](zarn_core& c) {
        // The unique_ptr owns the snapshot while its rows are built, so an exception there frees
        // it before lockedEntry answers null.
        auto snapshot = std::make_unique<zarn_library_snapshot>();
        snapshot->rows = buildLibrarySnapshot(c.library.songs);
        // From here the caller owns the snapshot and ends it with zarn_library_snapshot_free.
        return snapshot.release();
    });
}

int32_t zarn_library_snapshot_count(const zarn_library_snapshot* snapshot) noexcept {
    // Null counts as empty, so a loop over a snapshot that could not be made simply does nothing.
    return snapshot == nullptr ? 0 : countAnswer(snapshot->rows.size());
}
// This and the text readers after it differ only in the column they name; snapshotText does the
// checks for them all.
const char* zarn_library_snapshot_path(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotPath);
}
const char* zarn_library_snapshot_artist(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotArtist);
}
const char* zarn_library_snapshot_title(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotTitle);
}
const char* zarn_library_snapshot_display_path(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotDisplayPath);
}
const char* zarn_library_snapshot_display_cdg_path(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotDisplayCdgPath);
}
// The CSV texts are columns of their own, filled when the snapshot is built, so reading one is a
// plain lookup.
const char* zarn_library_snapshot_csv_path(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvPath);
}
const char* zarn_library_snapshot_csv_file_name(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvFileName);
}
const char* zarn_library_snapshot_csv_artist(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvArtist);
}
const char* zarn_library_snapshot_csv_title(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvTitle);
}
const char* zarn_library_snapshot_csv_format(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvFormat);
}
const char* zarn_library_snapshot_csv_cdg_path(const zarn_library_snapshot* s, int32_t n) noexcept {
    return snapshotText(s, n, kSnapshotCsvCdgPath);
}
// Null is accepted, as deleting it does nothing. Every text pointer taken from the snapshot ends
// with it, so copy what is still needed first.
void zarn_library_snapshot_free(zarn_library_snapshot* snapshot) noexcept { delete snapshot; }

}  // extern "C"
