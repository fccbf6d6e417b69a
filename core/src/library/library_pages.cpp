/*
 * Finds the songs that match a query and reports them as positions in the library's song list,
 * which have meaning only for the list they were computed from. runSongSearch collects positions
 * up to a limit, while queryLibraryPage fills one page, returns the total and goes through
 * pagePlain or pageFiltered, each with its own cache of matching positions. Matches come from
 * QueryMatcher, on a search text built at the first non-empty query, or from a common word's
 * postings completed by CacheComplement. Results, text and caches are shared through core.search,
 * so a call replaces the results of the one before.
 */
#include "library/library_pages.h"

#include <algorithm>
#include <limits>

#include "context/core_context.h"
#include "context/entry_guard.h"
#include "library_search/library_song_search.h"
#include "library_search/song_query.h"
#include "media_header/media_header_checks.h"
#include "provider/provider_code.h"
#include "provider/ruzazid_provider_catalog.h"
#include "text/ascii_case.h"

namespace zarn::core {
namespace {

// Counts history entries, not distinct songs: a song entered twice among the newest 25 uses two
// places.
constexpr size_t kRecentSongCount = 25;
// Stands in for a search limit or a page size below 1, so 0 and -5 both give 100.
constexpr int32_t kDefaultLimit = 100;

// Tests songs against one prepared query, on the prebuilt search text when
// it is usable and on the songs themselves otherwise (same answer).
class QueryMatcher {
public:
    // Keeps references to the core's songs and text and to the query, so they must outlive the
    // matcher. The text is usable only with one record per song, because the same position indexes
    // both. scan_ takes the earlier members as arguments and must stay declared after them.
    QueryMatcher(const zarn_core& core, const SongQuery& query, int32_t selector, int32_t mode)
        : songs_(core.library.songs), text_(core.search.searchText), query_(query), selector_(selector),
          mode_(mode), usable_(text_.ok && text_.records.size() == songs_.size()),
          scan_(text_, query_, selector_, mode_) {}

    bool operator()(size_t position) const {
        if (usable_) return searchTextMatches(text_, position, query_, selector_, mode_);
        return songMatchesQuery(songs_[position], query_, selector_, mode_);
    }

    // The first position at or after `from` that passes the filters and
    // matches, or the song count. A selective filter (a provider) is
    // cheaper to test on every song than a scan of the whole text.
    template <typename Passes>
    size_t next(size_t from, Passes&& passes, bool filterFirst = false) const {
        if (usable_ && scan_.scansText() && !filterFirst) {
            // The scan proposes matching positions and the filters may refuse them: if it gives 4
            // and passes rejects that, the scan resumes at 5.
            for (from = scan_.next(from); from < songs_.size() && !passes(from); from = scan_.next(from + 1)) {
            }
            return from;
        }
        // Here the filter runs before the match, so a refused song costs no text comparison.
        for (; from < songs_.size(); ++from)
            if (passes(from) && (*this)(from)) return from;
        return songs_.size();
    }
    size_t next(size_t from) const {
        return next(from, [](size_t) { return true; });
    }

    // Keeps, in order, the positions inside the library that still match.
    void refine(std::vector<uint64_t>& positions) const {
        if (usable_) return scan_.refine(positions);
        // The range test comes first, so a kept position beyond a shortened library is dropped
        // before it can index a song.
        std::erase_if(positions,
                      [&](uint64_t position) { return position >= songs_.size() || !(*this)(position); });
    }

private:
    const std::vector<Song>& songs_;
    const SongSearchText& text_;
    const SongQuery& query_;
    int32_t selector_;
    int32_t mode_;
    bool usable_;
    SearchTextScan scan_;
};

// A common-cache word's postings hold the songs whose file name stem holds
// the word. The stem is the file name cut before its last '.', so the
// same query also matches songs whose extension holds the word, and for
// all fields songs whose other fields hold it: this answers for those.
class CacheComplement {
public:
    // Holds the word as a view, so the query text it comes from must stay alive during the walk.
    CacheComplement(const zarn_core& core, std::string_view word, bool allFields)
        : songs_(core.library.songs), text_(core.search.searchText), word_(word), allFields_(allFields) {}

    // Meant for positions that are not in the postings. The stem is then known not to hold the
    // word, which leaves the extension and, when asked, the other fields.
    bool operator()(size_t position) const {
        if (text_.ok && text_.records.size() == songs_.size()) {
            // Neighbouring entries bound a field in the joined text: a record starting 10, 18 puts
            // the file name in the 8 characters from 10.
            const auto& record = text_.records[position];
            std::string_view all(text_.text);
            std::string_view fileName = all.substr(record[0], record[1] - record[0]);
            if (inExtension(fileName)) return true;
            if (!allFields_) return false;
            // Starts at 1 because field 0 is the file name, settled above.
            for (size_t f = 1; f < kSongSearchFieldCount; ++f)
                if (all.substr(record[f], record[f + 1] - record[f]).find(word_) != std::string_view::npos)
                    return true;
            return false;
        }
        // Without a usable text the song's own fields give the answer; they keep their case, so
        // the comparison ignores ASCII case.
        const auto fields = songSearchFields(songs_[position]);
        std::string_view fileName = fields[0];
        size_t dot = fileName.rfind('.');
        if (dot != std::string_view::npos && containsIgnoringAsciiCase(fileName.substr(dot), word_)) return true;
        if (!allFields_) return false;
        for (size_t f = 1; f < kSongSearchFieldCount; ++f)
            if (containsIgnoringAsciiCase(fields[f], word_)) return true;
        return false;
    }

private:
    // The extension runs from the last dot and includes it: "tape.live.flac" gives ".flac". A name
    // without a dot is all stem and has none.
    bool inExtension(std::string_view lowerFileName) const noexcept {
        size_t dot = lowerFileName.rfind('.');
        return dot != std::string_view::npos && lowerFileName.substr(dot).find(word_) != std::string_view::npos;
    }

    const std::vector<Song>& songs_;
    const SongSearchText& text_;
    std::string_view word_;
    bool allFields_;
};

// Walks the postings and the rest of the library together: a song matches
// when it is in the postings or the complement accepts it.
template <typename Visit>
void walkCacheHit(size_t songCount, std::span<const uint32_t> postings, const CacheComplement& complement,
                  Visit&& visit) {
    // Relies on postings that ascend without duplicates. With {2, 5} and 7 songs, positions 2 and
    // 5 match directly and the other five go to the complement; with {2, 2, 5} the index would
    // stall on the second 2 and leave 5 to the complement.
    size_t next = 0;
    for (size_t position = 0; position < songCount; ++position) {
        bool match;
        if (next < postings.size() && postings[next] == position) {
            match = true;
            ++next;
        } else {
            match = complement(position);
        }
        // A visitor that returns false ends the walk, which is how a search stops at its limit.
        if (match && !visit(position)) return;
    }
}

// Collects a page out of a walk over matching positions and keeps the
// list of all of them while it stays within the cache limit.
struct PageCollector {
    uint64_t offset;
    uint64_t pageSize;
    std::vector<uint64_t>& page;
    std::vector<uint64_t>& kept;
    bool keeping = true;
    uint64_t total = 0;

    // Returns true even when the page is full, so the walk goes on and total counts every match.
    // With offset 100 and page size 50, the matches numbered 100 to 149 from zero enter the page.
    bool operator()(size_t position) {
        if (total >= offset && page.size() < pageSize) page.push_back(position);
        ++total;
        if (keeping) {
            // A list of exactly kPageCacheLimit positions is kept; one more match discards it
            // whole, since a partial list would later give wrong totals and pages.
            if (kept.size() == kPageCacheLimit) {
                keeping = false;
                kept.clear();
                kept.shrink_to_fit();
            } else {
                kept.push_back(position);
            }
        }
        return true;
    }
};

// An offset at or past the end leaves the page as it was, which is empty because queryLibraryPage
// clears it first.
void takePage(const std::vector<uint64_t>& list, uint64_t offset, uint64_t pageSize, std::vector<uint64_t>& page) {
    if (offset >= list.size()) return;
    // Taking the minimum before adding avoids overflow for huge page sizes. For 120 positions,
    // offset 100 and page size 50, the end is 100 + 20 = 120.
    uint64_t end = offset + std::min<uint64_t>(pageSize, list.size() - offset);
    page.assign(list.begin() + static_cast<std::ptrdiff_t>(offset), list.begin() + static_cast<std::ptrdiff_t>(end));
}

uint64_t cappedTotal(uint64_t total) noexcept {
    return std::min<uint64_t>(total, std::numeric_limits<int32_t>::max());
}

void ensureSearchText(zarn_core& core, const SongQuery& query) {
    if (query.text.empty() || core.search.searchTextBuilt) return;
    core.search.searchText = buildSongSearchText(core.library.songs);
    // Set even when the built text is not ok, so a failed build is not repeated for each query;
    // QueryMatcher then reads the songs themselves.
    core.search.searchTextBuilt = true;
}

// Ids of the newest history entries.
std::vector<int32_t> recentSongIds(const zarn_core& core) {
    const auto& history = core.library.history;
    size_t count = std::min(kRecentSongCount, history.size());
    std::vector<int32_t> ids;
    ids.reserve(count);
    // The newest entries are at the back: with 40 entries, those at 15 to 39 are taken.
    for (size_t i = history.size() - count; i < history.size(); ++i) ids.push_back(history[i].song.id);
    // The order serves the binary search in passesFilters and lets pageFiltered compare two lists
    // directly.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Whether the provider and recent filters leave the song to be tested.
bool passesFilters(const Song& song, const std::string& provider, const std::vector<int32_t>* recent) {
    // "?" asks for songs without a provider, an empty filter accepts any song, and other text must
    // equal the song's provider exactly.
    if (provider == "?") {
        if (!song.ruzazidProvider.empty()) return false;
    } else if (!provider.empty() && song.ruzazidProvider != provider) {
        return false;
    }
    // The recent filter leaves songs out: one whose id is in the list fails.
    return recent == nullptr || !std::binary_search(recent->begin(), recent->end(), song.id);
}

// The cache that may answer a one-word query, or null.
const CommonFilenameWordCache* usableCommonCache(const zarn_core& core) {
    // Postings are song positions, so a cache made for another number of songs cannot be lined up
    // with this list.
    if (!core.commonCache || core.commonCache->songCount != core.library.songs.size()) return nullptr;
    return core.commonCache.get();
}

// Answers from the cache when the text is unchanged, narrows the cached list when the text was
// extended, and otherwise walks the whole library and refills the cache.
uint64_t pagePlain(zarn_core& core, const char* queryArgument, uint64_t offset, uint64_t pageSize) {
    LibrarySearchState& search = core.search;
    NarrowingPageCache& cache = search.narrowing;
    std::optional<std::string> queryText = readTextArgument(core, queryArgument);
    if (!queryText) {
        // A query that cannot be read also empties the cache, so the next one starts with a full
        // walk.
        cache.valid = false;
        cache.text.clear();
        cache.positions.clear();
        return 0;
    }
    const SongQuery query = makeSongQuery(std::move(*queryText));
    const uint64_t songCount = core.library.songs.size();

    if (cache.valid && cache.songCount == songCount) {
        if (cache.text == query.text) {
            takePage(cache.positions, offset, pageSize, search.pageRows);
            return cache.positions.size();
        }
        // With all words required, a longer text can only lose matches, so going from "ro" to
        // "rock" needs to test only the positions kept for "ro". Shortening the text could bring
        // songs back and takes the full walk.
        if (query.text.starts_with(cache.text)) {
            ensureSearchText(core, query);
            QueryMatcher matches(core, query, kSongFieldsAll, kSongWordsAll);
            cache.text = query.text;
            matches.refine(cache.positions);
            takePage(cache.positions, offset, pageSize, search.pageRows);
            return cache.positions.size();
        }
    }

    ensureSearchText(core, query);
    // Stays false until the walk is over, so an exception halfway cannot leave a partial list that
    // looks valid.
    cache.valid = false;
    cache.songCount = songCount;
    cache.text = query.text;
    cache.positions.clear();
    PageCollector collect{offset, pageSize, search.pageRows, cache.positions};

    const CommonFilenameWordCache* common = usableCommonCache(core);
    // CacheComplement looks only at the search fields, so a word that may name a provider is left
    // to the full matcher when provider songs are counted.
    bool providerWord = core.library.providerSongCount > 0 && queryMayNameProvider(query.text);
    CommonWordLookup hit;
    if (common != nullptr && !providerWord && !query.text.empty()) hit = common->lookup(query.text);
    if (hit.found) {
        search.lastSearchUsedCommonCache = true;
        CacheComplement complement(core, query.text, true);
        walkCacheHit(songCount, hit.postings, complement, collect);
    } else {
        QueryMatcher matches(core, query, kSongFieldsAll, kSongWordsAll);
        for (size_t position = matches.next(0); position < songCount; position = matches.next(position + 1))
            collect(position);
    }
    // When the list outgrew the limit, the total and page are still right, but the next request
    // has to walk again.
    cache.valid = collect.keeping;
    if (!cache.valid) cache.text.clear();
    return collect.total;
}

// Reuses its cache only when the whole key is equal; unlike pagePlain it does not narrow a list
// for an extended text.
uint64_t pageFiltered(zarn_core& core, const char* queryArgument, uint64_t offset, uint64_t pageSize,
                      const PageRequest& request) {
    LibrarySearchState& search = core.search;
    FilteredPageCache& cache = search.filtered;
    std::optional<std::string> queryText = readTextArgument(core, queryArgument);
    if (!queryText) return 0;
    const SongQuery query = makeSongQuery(std::move(*queryText));
    std::vector<int32_t> recent = request.recent ? recentSongIds(core) : std::vector<int32_t>();
    // Folds each value other than 1 to 0, so word settings that behave alike share one cache
    // entry.
    const int32_t anyWord = request.word == 1 ? 1 : 0;

    // The recent ids belong to the key, so a history change that alters them forces a new walk
    // even if the request is the same.
    if (cache.valid && cache.text == query.text && cache.provider == request.provider &&
        cache.field == songFieldSelector(request.field) && cache.word == anyWord && cache.recent == request.recent &&
        cache.venue == request.venue && cache.recentIds == recent) {
        takePage(cache.positions, offset, pageSize, search.pageRows);
        return cache.positions.size();
    }

    ensureSearchText(core, query);
    cache.valid = false;
    cache.text = query.text;
    cache.provider = request.provider;
    cache.field = songFieldSelector(request.field);
    cache.word = anyWord;
    cache.recent = request.recent;
    cache.venue = request.venue;
    cache.recentIds = std::move(recent);
    cache.positions.clear();
    PageCollector collect{offset, pageSize, search.pageRows, cache.positions};
    QueryMatcher matches(core, query, songFieldSelector(request.field), songWordMode(request.word));
    const auto& songs = core.library.songs;
    // The ids were moved into the cache above, so the filter has to read them there and not from
    // the emptied local list.
    const std::vector<int32_t>* recentIds = request.recent ? &cache.recentIds : nullptr;
    auto passes = [&](size_t position) { return passesFilters(songs[position], request.provider, recentIds); };
    const bool filterFirst = !request.provider.empty();
    for (size_t position = matches.next(0, passes, filterFirst); position < songs.size();
         position = matches.next(position + 1, passes, filterFirst))
        collect(position);
    // Only a complete list may answer later pages; one dropped for its size leaves the cache
    // invalid.
    cache.valid = collect.keeping;
    return collect.total;
}

}  // namespace

// Unknown field numbers fall back to all fields, which queryLibraryPage treats as no field filter.
int32_t songFieldSelector(int32_t entryField) noexcept {
    switch (entryField) {
        case kEntryFieldTitle:
            return kSongFieldTitle;
        case kEntryFieldArtist:
            return kSongFieldArtist;
        case kEntryFieldFileName:
            return kSongFieldFileName;
        default:
            return kSongFieldsAll;
    }
}

// Reverses songFieldSelector for its four results, but an unknown selector becomes the file name
// here, not all fields.
int32_t entryFieldOf(int32_t selector) noexcept {
    switch (selector) {
        case kSongFieldTitle:
            return kEntryFieldTitle;
        case kSongFieldArtist:
            return kEntryFieldArtist;
        case kSongFieldsAll:
            return kEntryFieldsAll;
        default:
            return kEntryFieldFileName;
    }
}

int32_t songWordMode(int32_t entryWord) noexcept { return entryWord == 1 ? kSongWordsAny : kSongWordsAll; }

// Keeps "no filter" apart from "bad filter": empty text and "?" pass through unchanged, a
// recognized provider comes back as its normalized code, and nullopt means the text was refused or
// names no provider.
std::optional<std::string> readProviderFilter(const char* provider) {
    std::optional<std::string> text = boundedText(provider);
    if (!text) return std::nullopt;
    if (text->empty() || *text == "?") return text;
    std::string code = normalizeProviderCode(*text);
    if (code.empty()) return std::nullopt;
    return code;
}

// Leans towards true: a piece found anywhere inside a catalog code or name is enough. In pagePlain
// a needless true only costs the common-word shortcut.
bool queryMayNameProvider(std::string_view preparedText) {
    size_t i = 0;
    while (i < preparedText.size()) {
        size_t end = preparedText.find(' ', i);
        if (end == std::string_view::npos) end = preparedText.size();
        std::string_view piece = preparedText.substr(i, end - i);
        // Steps over the space; after the last piece this lands one past the size and ends the
        // loop.
        i = end + 1;
        if (piece.empty()) continue;
        if (piece.size() <= 3 && !normalizeProviderCode(piece).empty()) return true;
        for (const RuzazidProvider& provider : ruzazidProviderCatalog) {
            if (containsIgnoringAsciiCase(provider.code, piece) || containsIgnoringAsciiCase(provider.name, piece))
                return true;
        }
    }
    return false;
}

uint64_t runSongSearch(zarn_core& core, const char* queryArgument, const SearchRequest& request) {
    LibrarySearchState& search = core.search;
    // Cleared before the query is read, so an unreadable query leaves no results of an earlier
    // search behind.
    search.searchResults.clear();
    search.lastSearchUsedCommonCache = false;
    std::optional<std::string> queryText = readTextArgument(core, queryArgument);
    if (!queryText) return 0;
    const SongQuery query = makeSongQuery(std::move(*queryText));
    const uint64_t limit = request.limit < 1 ? kDefaultLimit : static_cast<uint64_t>(request.limit);
    const auto& songs = core.library.songs;
    ensureSearchText(core, query);
    // Pushes first and then reports whether there is room for more; this respects the limit
    // because it is at least 1.
    auto collect = [&](size_t position) {
        search.searchResults.push_back(position);
        return search.searchResults.size() < limit;
    };

    const bool fileNameOnly = request.field == kEntryFieldFileName;
    // The shortcut needs a search on file names alone, since the postings cover file name stems,
    // and no provider or recent filter, since walkCacheHit applies none.
    if (request.provider.empty() && !request.recent && fileNameOnly && request.word != 1 && !query.text.empty()) {
        if (const CommonFilenameWordCache* common = usableCommonCache(core)) {
            CommonWordLookup hit = common->lookup(query.text);
            if (hit.found) {
                search.lastSearchUsedCommonCache = true;
                // False keeps the complement to the extension, so a word found only in the title
                // or artist does not count.
                CacheComplement complement(core, query.text, false);
                walkCacheHit(songs.size(), hit.postings, complement, collect);
                return search.searchResults.size();
            }
        }
    }

    std::vector<int32_t> recent = request.recent ? recentSongIds(core) : std::vector<int32_t>();
    QueryMatcher matches(core, query, songFieldSelector(request.field), songWordMode(request.word));
    auto passes = [&](size_t position) {
        return passesFilters(songs[position], request.provider, request.recent ? &recent : nullptr);
    };
    // With a provider given, cheap provider comparisons on each song replace the scan of the whole
    // text.
    const bool filterFirst = !request.provider.empty();
    for (size_t position = matches.next(0, passes, filterFirst); position < songs.size();
         position = matches.next(position + 1, passes, filterFirst))
        if (!collect(position)) break;
    return search.searchResults.size();
}

// Negative offsets count as 0. Both page functions expect pageRows to be empty, so it is cleared
// before either runs.
uint64_t queryLibraryPage(zarn_core& core, const char* queryArgument, const PageRequest& request) {
    const uint64_t offset = request.offset < 0 ? 0 : static_cast<uint64_t>(request.offset);
    const uint64_t pageSize = request.pageSize < 1 ? kDefaultLimit : static_cast<uint64_t>(request.pageSize);
    core.search.pageRows.clear();
    core.search.lastSearchUsedCommonCache = false;
    // A single active filter is enough for the filtered path, so pagePlain's cache holds only
    // searches of all fields with all words required.
    const bool filtered = !request.provider.empty() || request.recent || request.venue ||
                          songFieldSelector(request.field) != kSongFieldsAll || request.word == 1;
    uint64_t total = filtered ? pageFiltered(core, queryArgument, offset, pageSize, request)
                              : pagePlain(core, queryArgument, offset, pageSize);
    // The number of all matches, not of rows on the page, held to the largest int32_t.
    return cappedTotal(total);
}

// Searches the songs directly on file names and takes the core as const, so the results, page rows
// and caches in core.search stay as they are.
std::vector<Song> searchLibraryForOperation(const zarn_core& core, std::string query, uint64_t limit) {
    return searchLibrarySongs(core.library.songs, std::move(query), limit, kSongFieldFileName, kSongWordsAll);
}

}  // namespace zarn::core
