// Song search and library pages through the C entries: field and word
// values, filters, paging bounds, the page caches, and that answers from
// the common filename word cache equal those of a full scan.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "library/library_pages.h"
#include "library_search/song_query.h"
#include "library_search/song_search_text.h"
#include "zarn/common_cache.h"
#include "zarn/library.h"
#include "zarn/operations.h"

namespace zarn::core::testing {
namespace {

// Fills a core with songs through add, queries it through the C entries and reads the answers back
// row by row. A query returns a count and leaves its rows in the core, so searchIds and pageIds
// have to run before the next query of their kind replaces them. Several tests also look into
// core->search, where the narrowing list, the filtered list and the search text live on between
// calls and are dropped or patched when the library changes. Answers found through such kept state
// are held against known counts, fresh builds or scans.
class LibraryPages : public CoreFixture {
protected:
    // The folder in the path is not meant to exist: a song is entered by its texts alone and no
    // file is needed. An id of 0 or less counts as failure.
    int32_t add(const std::string& file, const std::string& title, const std::string& artist,
                const char* provider = "") {
        std::string path = "/nonexistent-zarn-media/" + file;
        int32_t id = zarn_core_add_song_file(core, path.c_str(), title.c_str(), artist.c_str(), "mp3", provider);
        EXPECT_GT(id, 0) << file;
        return id;
    }
    std::vector<int32_t> searchIds() const {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < zarn_core_search_result_count(core); ++n)
            ids.push_back(zarn_core_search_result_song_id(core, n));
        return ids;
    }
    std::vector<int32_t> pageIds() const {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < zarn_core_library_page_count(core); ++n)
            ids.push_back(zarn_core_library_page_song_id(core, n));
        return ids;
    }
    // Builds and publishes a common cache of the library as it is.
    void publishCache() {
        // The steps depend on each other: begin gives the handle, reserve prepares it, the loop
        // runs until nothing is left, and only then can build and publish follow.
        zarn_common_cache_snapshot* handle = zarn_core_common_cache_snapshot_begin(core);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(zarn_common_cache_snapshot_reserve(handle), 1);
        // The loop goes on while the answer is positive. A negative answer would end it just as 0
        // does, so a failure here has to show in the build or publish check below.
        while (zarn_core_common_cache_snapshot_continue(core, handle, 0) > 0) {
        }
        ASSERT_EQ(zarn_common_cache_snapshot_build(handle, 100), 1);
        ASSERT_EQ(zarn_core_publish_common_cache(core, handle), 1);
        // The handle goes away right after publishing, yet the tests go on searching through the
        // cache, so what was published does not depend on it.
        zarn_common_cache_snapshot_free(handle);
    }
};

TEST_F(LibraryPages, FieldValuesMapBothWays) {
    const struct {
        int32_t entry;
        int32_t selector;
    } pairs[] = {{kEntryFieldsAll, kSongFieldsAll},
                 {kEntryFieldTitle, kSongFieldTitle},
                 {kEntryFieldArtist, kSongFieldArtist},
                 {kEntryFieldFileName, kSongFieldFileName}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(songFieldSelector(pair.entry), pair.selector) << pair.entry;
        EXPECT_EQ(entryFieldOf(pair.selector), pair.entry) << pair.selector;
    }
    // Values outside the table fall back to all fields instead of failing, above the range as well
    // as below it.
    EXPECT_EQ(songFieldSelector(7), kSongFieldsAll);
    EXPECT_EQ(songFieldSelector(-1), kSongFieldsAll);
}

TEST_F(LibraryPages, SearchFieldsWordsAndLimits) {
    // The songs are chosen to tell fields and words apart. "love song" fits the first inside a
    // single file name word, and the second only because "love" may come from the title and "song"
    // from the artist.
    int32_t lovesong = add("Lovesong.mp3", "Untitled", "Nobody");
    int32_t split = add("a.mp3", "Love Me", "Song Birds");
    int32_t loveOnly = add("b.mp3", "Love", "Nobody");
    int32_t moon = add("Moonlight.mp3", "Night", "Cafe Band");
    int32_t cafe = add("c.mp3", "CAFÉ", "X", "SC");
    struct Case {
        const char* query;
        // As the cases show, field 0 looks everywhere, 1 in the title, 2 in the artist and 3 in
        // the file name; word 0 asks for all words of the query and 1 for at least one.
        int32_t field, word;
        std::vector<int32_t> expected;
    };
    // Expected ids stand in library order. "café" misses the title "CAFÉ" because É is not folded
    // to é. The fifth song is found by its provider's full name as well as by the code, though
    // none of its own texts holds that name.
    const std::vector<Case> cases = {
        {"love song", 0, 0, {lovesong, split}},
        {"love song", 0, 1, {lovesong, split, loveOnly}},
        {"LOVE", 3, 0, {lovesong}},  // file name only
        {"love", 1, 0, {split, loveOnly}},
        {"song", 2, 0, {split}},
        {"moonlight", 1, 0, {}},
        {"moonlight", 3, 0, {moon}},
        {"moonlight", 0, 0, {moon}},
        {"moonlight", 9, 0, {moon}},  // unknown field: all five
        {"café", 0, 0, {}},           // only A-Z fold
        {"sound choice", 0, 0, {cafe}},
        {"sc", 0, 0, {cafe}},
        {"", 0, 0, {lovesong, split, loveOnly, moon, cafe}},
        {"  \t ", 0, 0, {lovesong, split, loveOnly, moon, cafe}},
        {"love", 0, 5, {lovesong, split, loveOnly}},  // other word values: every word
    };
    for (const Case& c : cases) {
        int32_t rows = zarn_core_search_filtered(core, c.query, 0, c.field, c.word, 0, 0);
        EXPECT_EQ(rows, static_cast<int32_t>(c.expected.size())) << c.query << " field " << c.field;
        EXPECT_EQ(searchIds(), c.expected) << c.query << " field " << c.field;
    }
    // zarn_core_search looks in the file name only.
    EXPECT_EQ(zarn_core_search(core, "love", 10), 1);
    EXPECT_EQ(searchIds(), std::vector<int32_t>{lovesong});
}

TEST_F(LibraryPages, SearchLimitsAndProviderFilters) {
    // Every tenth song has a provider, which makes 110 of the 1100 and leaves 990 without one.
    for (int i = 0; i < 1100; ++i) add("song" + std::to_string(i) + ".mp3", "T", "A", i % 10 == 0 ? "SC" : "");
    const struct {
        int32_t limit;
        int32_t rows;
    } limits[] = {{0, 100}, {-5, 100}, {1, 1}, {1000, 1000}};
    // A limit of 0 or below stands for 100 rows, while 1 and 1000 are taken as given.
    for (const auto& l : limits) EXPECT_EQ(zarn_core_search(core, "", l.limit), l.rows) << l.limit;

    // The code is given in lower case and still finds songs stored under "SC"; "?" asks for songs
    // without a provider. The limit of 5000 lies above both counts, so the filter alone decides
    // them.
    EXPECT_EQ(zarn_core_search_with_provider(core, "", 5000, 0, 0, 0, 0, "sc"), 110);
    EXPECT_EQ(std::string(zarn_core_search_result_provider(core, 0)), "SC");
    EXPECT_EQ(zarn_core_search_with_provider(core, "", 5000, 0, 0, 0, 0, "?"), 990);
    EXPECT_EQ(std::string(zarn_core_search_result_provider(core, 0)), "");
    // A code that does not normalise changes nothing.
    EXPECT_EQ(zarn_core_search_with_provider(core, "", 5000, 0, 0, 0, 0, "xyz1"), 0);
    // These are still the rows of the "?" search: a code that is turned down leaves the earlier
    // answer in place, unlike a refused query text, which clears it.
    EXPECT_EQ(zarn_core_search_result_count(core), 990);
    EXPECT_EQ(zarn_core_query_library_page(core, "", 0, 10, 0, 0, 0, 0, "xyz1"), 0);
}

TEST_F(LibraryPages, RefusedQueryStoresTheMessage) {
    add("x.mp3", "T", "A");
    // The limit is 32 * 1024 = 32768 bytes, so this text is too long by one.
    std::string huge(32769, 'a');
    // Leaves one row behind, so that the count of 0 after the next call proves that a refusal
    // clears older rows.
    EXPECT_EQ(zarn_core_search(core, "", 10), 1);
    EXPECT_EQ(zarn_core_search(core, huge.c_str(), 10), 0);
    EXPECT_EQ(zarn_core_search_result_count(core), 0);
    EXPECT_STREQ(zarn_core_last_error(core), "Text input is unterminated or longer than 32 KiB");
    EXPECT_EQ(zarn_core_query_library_page(core, huge.c_str(), 0, 10, 0, 0, 0, 0, ""), 0);
    EXPECT_EQ(zarn_core_library_page_count(core), 0);
    std::string edge(32768, 'a');
    // A text of exactly 32768 bytes still fits. The 0 is then the plain answer for a text that the
    // only song does not hold.
    EXPECT_EQ(zarn_core_query_library_page(core, edge.c_str(), 0, 10, 0, 0, 0, 0, ""), 0);
}

// A 0 answer is a refusal only when the call itself left an error: a
// message from an earlier call never makes "no match" look like a failure.
TEST_F(LibraryPages, EachQueryStartsWithoutTheLastError) {
    add("x.mp3", "T", "A");
    const std::string huge(32769, 'a');
    // Both entries are wrapped into one shape, so that the same sequence of good and refused calls
    // runs against the search rows and the library page.
    const std::function<int32_t(const char*, const char*)> entries[] = {
        [&](const char* query, const char* provider) {
            return zarn_core_search_with_provider(core, query, 10, 0, 0, 0, 0, provider);
        },
        [&](const char* query, const char* provider) {
            return zarn_core_query_library_page(core, query, 0, 10, 0, 0, 0, 0, provider);
        }};
    for (const auto& entry : entries) {
        EXPECT_EQ(entry(huge.c_str(), ""), 0);
        EXPECT_STRNE(zarn_core_last_error(core), "");
        EXPECT_EQ(entry("nomatch", ""), 0);
        EXPECT_STREQ(zarn_core_last_error(core), "");
        // Puts an error back on purpose: the next call is turned down for its provider code, and
        // even that call has to clear the message first.
        EXPECT_EQ(entry(huge.c_str(), ""), 0);
        EXPECT_EQ(entry("", "!!"), 0);  // a provider code that does not normalise
        EXPECT_STREQ(zarn_core_last_error(core), "");
    }
}

TEST_F(LibraryPages, RecentSkipsTheNewestHistorySongs) {
    int32_t singerId = singer("A");
    std::vector<int32_t> ids;
    for (int i = 0; i < 30; ++i) ids.push_back(add("r" + std::to_string(i) + ".mp3", "T", "A"));
    // Songs 0..26 sung in order: the newest 25 are 2..26.
    for (int i = 0; i < 27; ++i) {
        // Restoring a song as current and then advancing past it puts it into the history, so each
        // round adds one finished performance.
        ASSERT_EQ(zarn_core_restore_current(core, ids[static_cast<size_t>(i)], singerId), 1);
        ASSERT_EQ(zarn_core_advance(core), 1);
    }
    // Of the 27 songs sung the newest 25 are skipped, which leaves the oldest two, 0 and 1; songs
    // 27 to 29 were not sung at all. The rows keep library order, not the order of singing.
    std::vector<int32_t> expected = {ids[0], ids[1], ids[27], ids[28], ids[29]};
    EXPECT_EQ(zarn_core_search_filtered(core, "", 100, 0, 0, 1, 0), 5);
    EXPECT_EQ(searchIds(), expected);
    EXPECT_EQ(zarn_core_query_library_page(core, "", 0, 100, 0, 0, 1, 0, ""), 5);
    EXPECT_EQ(pageIds(), expected);
}

TEST_F(LibraryPages, PagingBoundsAndGetters) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 250; ++i) ids.push_back(add("p" + std::to_string(i) + ".mp3", "T", "A"));
    struct Case {
        int32_t offset, size;
        // The expected page is the slice of ids that begins at first and holds rows songs: {245,
        // 10} has only 250 - 245 = 5 songs left to show.
        size_t first, rows;
    };
    // A negative offset starts at 0, and a size of 0 or less means 100 rows. In the last case
    // offset plus size would overflow a signed 32-bit sum, and the page must simply be empty.
    const Case cases[] = {{0, 10, 0, 10}, {-3, 10, 0, 10}, {245, 10, 245, 5}, {250, 10, 0, 0},
                          {0, 0, 0, 100}, {100, -1, 100, 100}, {2147483647, 5, 0, 0}};
    for (const Case& c : cases) {
        // The answer is the number of matches in the whole library, so it stays 250 even where the
        // page itself has no rows.
        EXPECT_EQ(zarn_core_query_library_page(core, "", c.offset, c.size, 0, 0, 0, 0, ""), 250);
        std::vector<int32_t> expected(ids.begin() + static_cast<long>(c.first),
                                      ids.begin() + static_cast<long>(c.first + c.rows));
        if (c.rows == 0) expected.clear();
        EXPECT_EQ(pageIds(), expected) << c.offset << " " << c.size;
    }
    // Row numbers outside the page read as id 0 or as an empty text, so a caller with an outdated
    // row number gets a usable value.
    EXPECT_EQ(zarn_core_library_page_song_id(core, -1), 0);
    EXPECT_STREQ(zarn_core_library_page_title(core, 1000), "");
    // A stored position beyond the library reads as nothing.
    EXPECT_EQ(zarn_core_query_library_page(core, "", 0, 10, 0, 0, 0, 0, ""), 250);
    // The page holds rows 0 to 9, so this becomes row 10. Its position 999 lies beyond the 250
    // songs, and the getters must check it against the library, not only the row against the page.
    core->search.pageRows.push_back(999);
    EXPECT_EQ(zarn_core_library_page_song_id(core, 10), 0);
    EXPECT_STREQ(zarn_core_library_page_path(core, 10), "");
}

TEST_F(LibraryPages, NarrowingCacheRefinesAndIsDroppedByChanges) {
    // Odd numbers get the title "Lovely" and even ones "Other", so that adding a title word later
    // halves the matches in a way that can be counted.
    for (int i = 0; i < 20; ++i) add("love" + std::to_string(i) + ".mp3", i % 2 ? "Lovely" : "Other", "A");
    EXPECT_EQ(zarn_core_query_library_page(core, "lov", 0, 5, 0, 0, 0, 0, ""), 20);
    EXPECT_TRUE(core->search.narrowing.valid);
    // Typing on refines the kept list; a wrong refinement would show here.
    EXPECT_EQ(zarn_core_query_library_page(core, "love1", 0, 50, 0, 0, 0, 0, ""), 11);
    EXPECT_EQ(zarn_core_query_library_page(core, "love1 lovely", 0, 50, 0, 0, 0, 0, ""), 6);
    EXPECT_EQ(core->search.narrowing.text, "love1 lovely");
    // A new page of the same text comes from the list.
    core->search.narrowing.positions.pop_back();  // proves no rescan happens
    // Five positions are left after the removal, and offset 2 shows the last three of them. A
    // rescan would have found six.
    EXPECT_EQ(zarn_core_query_library_page(core, "love1 lovely", 2, 50, 0, 0, 0, 0, ""), 5);
    EXPECT_EQ(zarn_core_library_page_count(core), 3);
    // A library change drops it.
    add("love99.mp3", "Lovely", "A");
    EXPECT_FALSE(core->search.narrowing.valid);
    // The song removed from the list by hand is found again, which shows a real rescan. The new
    // love99 does not hold "love1", so the count is 6 and not 7.
    EXPECT_EQ(zarn_core_query_library_page(core, "love1 lovely", 0, 50, 0, 0, 0, 0, ""), 6);
    EXPECT_EQ(zarn_core_query_library_page(core, "love9", 0, 50, 0, 0, 0, 0, ""), 2);
}

TEST_F(LibraryPages, FilteredCacheKeys) {
    for (int i = 0; i < 10; ++i) add("f" + std::to_string(i) + ".mp3", "Title", "A", i < 3 ? "SC" : "");
    // The text stays "title" in the next calls while the filters change. A kept list whose key
    // left one of them out would repeat an earlier count, such as 10 instead of 3 for "sc".
    EXPECT_EQ(zarn_core_query_library_page(core, "title", 0, 5, 1, 0, 0, 0, ""), 10);
    EXPECT_TRUE(core->search.filtered.valid);
    EXPECT_EQ(zarn_core_query_library_page(core, "title", 0, 5, 1, 0, 0, 0, "sc"), 3);
    EXPECT_EQ(zarn_core_query_library_page(core, "title", 0, 5, 1, 0, 0, 1, "sc"), 3);  // venue: a key only
    EXPECT_EQ(zarn_core_query_library_page(core, "title", 0, 5, 2, 0, 0, 0, ""), 0);   // artist
    // One of the two words is enough here and all ten titles hold "title"; "?" then takes away the
    // three songs with a provider.
    EXPECT_EQ(zarn_core_query_library_page(core, "title a", 0, 5, 0, 1, 0, 0, "?"), 7);
}

// The cache holds file-name stem words; a query it answers must still find
// songs that hold the word in the extension or in another field.
// The search text a library change keeps (the song added or changed
// patched in) must be the one a build of the changed library gives, and
// so must every answer read from it.
TEST_F(LibraryPages, KeptSearchTextEqualsAFreshBuild) {
    add("Abba - Waterloo.mp3", "Waterloo", "Abba", "SC");
    add("Queen - Love of my life.mp3", "Love of my life", "Queen");
    add("Adele - Hello.mp3", "Hello", "Adele");
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    auto readd = [this](const char* file, const char* title, const char* artist, const char* provider) {
        add(file, title, artist, provider);  // a known file updates its song in place
    };
    // The cases build on one another: the song added by the first is the last song, which the
    // fourth changes. Longer and shorter texts at the start and in the middle move the text of the
    // songs behind them, so their records have to move too.
    const Case cases[] = {
        {"new song at the end", [&] { readd("Zed - Lovely.mp3", "Lovely", "Zed", ""); }},
        {"first song longer", [&] { readd("Abba - Waterloo.mp3", "Waterloo, a much longer title", "ABBA", "SF"); }},
        {"middle song shorter", [&] { readd("Queen - Love of my life.mp3", "L", "Q", ""); }},
        {"last song, no provider", [&] { readd("Zed - Lovely.mp3", "LOVE", "", ""); }},
        {"through the operation", [this] {
             // The operation takes its input from named parameters kept in the core, so leftovers
             // are cleared before new ones are set.
             zarn_core_clear_api_parameters(core);
             zarn_core_set_api_parameter(core, "path", "/nonexistent-zarn-media/Op - Love op.mp3");
             zarn_core_set_api_parameter(core, "title", "Love op");
             zarn_core_set_api_parameter(core, "artist", "Op");
             zarn_core_set_api_parameter(core, "format", "mp3");
             ASSERT_EQ(zarn_core_api_execute(core, "add_song"), 1) << zarn_core_api_message(core);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(zarn_core_query_library_page(core, "lo", 0, 10, 0, 0, 0, 0, ""), 0);  // builds the text
        ASSERT_TRUE(core->search.searchTextBuilt);
        c.change();
        ASSERT_TRUE(core->search.searchTextBuilt) << "the text followed the change";
        // A build from the changed songs is the yardstick for the patched text. Text and records
        // are compared separately, since right text with wrong records would still lead matches to
        // the wrong songs.
        const SongSearchText fresh = buildSongSearchText(core->library.songs);
        EXPECT_EQ(core->search.searchText.ok, fresh.ok);
        EXPECT_EQ(core->search.searchText.text, fresh.text);
        EXPECT_TRUE(core->search.searchText.records == fresh.records);
        const int32_t kept = zarn_core_query_library_page(core, "love", 0, 10, 0, 0, 0, 0, "");
        const std::vector<int32_t> keptIds = pageIds();
        core->search.searchText = SongSearchText{};  // answers without the text: each song tested
        core->search.searchTextBuilt = true;
        EXPECT_EQ(zarn_core_query_library_page(core, "love", 0, 10, 0, 0, 0, 0, ""), kept);
        EXPECT_EQ(pageIds(), keptIds);
        // The empty text must not reach the next round. With the flag down, that round's first
        // query builds the text anew from the songs as they are by then.
        core->search.searchTextBuilt = false;
    }
}

TEST_F(LibraryPages, CommonCacheAnswersEqualFullScans) {
    // The songs put the query words in different places: "love" is a whole word of a file name, a
    // part of one in Glove, a title, an artist and an extension, while "mp3" is a stem word in one
    // name and the extension of several.
    add("Love Story.mp3", "Story", "Taylor");
    add("Other.mp3", "Love Me Do", "Beatles");
    add("Glove.mp3", "X", "Y");
    add("Something.cdg", "Y", "Lovers");
    add("mp3 Collection.mp3", "Z", "Z");
    add("Plain.wav", "Z", "Z");
    add("Track.love", "Z", "Z");
    add("Song (SF).mp3", "Z", "Z", "SF");
    const std::vector<std::string> queries = {"love", "mp3", "story", "z", "other", "sunfly", "sf", "wav", "glove"};
    struct Answer {
        int32_t rows;
        std::vector<int32_t> ids;
    };
    auto answers = [&] {
        std::vector<Answer> out;
        for (const std::string& q : queries) {
            // Values in a brace list are evaluated from left to right, so the query has run before
            // searchIds reads its rows. With plain function arguments that order would not be
            // given.
            out.push_back({zarn_core_search(core, q.c_str(), 100), searchIds()});
            out.push_back({zarn_core_query_library_page(core, q.c_str(), 0, 100, 0, 0, 0, 0, ""), pageIds()});
            out.push_back({zarn_core_query_library_page(core, q.c_str(), 1, 2, 0, 0, 0, 0, ""), pageIds()});
        }
        return out;
    };
    // Has to run before the cache is published, as these answers are the ones the cached run is
    // measured against.
    std::vector<Answer> scanned = answers();
    publishCache();
    ASSERT_EQ(zarn_core_has_common_cache(core), 1);
    std::vector<Answer> cached = answers();
    ASSERT_EQ(cached.size(), scanned.size());
    for (size_t i = 0; i < cached.size(); ++i) {
        // Three answers are stored per query, so i / 3 names the query and i % 3 the call: answer
        // 7 is the second call for "story".
        EXPECT_EQ(cached[i].rows, scanned[i].rows) << queries[i / 3] << " call " << i % 3;
        EXPECT_EQ(cached[i].ids, scanned[i].ids) << queries[i / 3] << " call " << i % 3;
    }
    // Without this check the comparison could pass by holding two scans against each other.
    EXPECT_GT(zarn_core_common_cache_hits(core), 0u);
    // The five are Love Story, Other by its title, Glove, Something by its artist and Track.love
    // by its extension.
    EXPECT_EQ(zarn_core_query_library_page(core, "love", 0, 100, 0, 0, 0, 0, ""), 5);
    EXPECT_EQ(zarn_core_last_search_used_common_cache(core), 1);
    EXPECT_EQ(zarn_core_search(core, "love", 100), 3);  // Love Story, Glove, Track.love
    EXPECT_EQ(zarn_core_last_search_used_common_cache(core), 1);
    EXPECT_EQ(zarn_core_search(core, "love story", 100), 1);  // two words never hit
    EXPECT_EQ(zarn_core_last_search_used_common_cache(core), 0);
}

TEST_F(LibraryPages, CommonCacheIsUsedOnlyForTheSameSongCount) {
    add("Love.mp3", "T", "A");
    publishCache();
    zarn_core_search(core, "love", 10);
    EXPECT_EQ(zarn_core_last_search_used_common_cache(core), 1);
    // Adding a song withdraws it; a cache of another song count is not used.
    add("Love2.mp3", "T", "A");
    EXPECT_EQ(zarn_core_has_common_cache(core), 0);
    // Both songs are found by a scan; the withdrawn cache was built when only the first was there.
    EXPECT_EQ(zarn_core_search(core, "love", 10), 2);
    EXPECT_EQ(zarn_core_last_search_used_common_cache(core), 0);
}

// The rows read under the search's own lock are the rows the row entries
// read after it, and the last search is left as zarn_core_search leaves it.
TEST_F(LibraryPages, SearchRowsEqualTheRowEntries) {
    for (int i = 0; i < 300; ++i)
        add("Artist " + std::to_string(i % 7) + " - Love Song " + std::to_string(i) + ".mp3",
            "Love Song " + std::to_string(i), "Artist " + std::to_string(i % 7));
    // A song with an empty artist makes sure that a text of size 0 comes through the callback as
    // well.
    add("Other - Tune.mp3", "Tune", "");
    struct Row {
        int32_t id;
        std::string title, artist;
        // Lets whole vectors be compared, so a wrong order of rows fails just like a wrong text.
        bool operator==(const Row&) const = default;
    };
    // The user pointer is the vector handed to zarn_core_search_rows. Both texts are copied by
    // their given sizes into strings of the row's own.
    const auto collect = [](void* user, int32_t id, const char* title, uint64_t titleSize, const char* artist,
                            uint64_t artistSize) {
        static_cast<std::vector<Row>*>(user)->push_back({id, std::string(title, titleSize), std::string(artist, artistSize)});
    };
    for (const char* query : {"love song", "artist 3 song 17", "tune", "nothing like it", ""}) {
        for (int32_t limit : {0, 5, 1000}) {
            std::vector<Row> read;
            // The rows arrive in read during the call, and the same search also leaves its rows in
            // the core, which the loop below reads through the row entries.
            const int32_t rows = zarn_core_search_rows(core, query, limit, collect, &read);
            std::vector<Row> expected;
            for (int32_t n = 0; n < zarn_core_search_result_count(core); ++n)
                expected.push_back({zarn_core_search_result_song_id(core, n), zarn_core_search_result_title(core, n),
                                    zarn_core_search_result_artist(core, n)});
            EXPECT_EQ(rows, static_cast<int32_t>(read.size())) << query;
            EXPECT_EQ(read, expected) << query << " " << limit;
            // Runs last in the round, because it replaces the stored rows that the loop above has
            // read.
            EXPECT_EQ(rows, zarn_core_search(core, query, limit)) << query;
        }
    }
    // A query the search refuses: no rows, and the search's own error.
    const std::string tooLong(70000, 'a');
    std::vector<Row> read;
    EXPECT_EQ(zarn_core_search(core, tooLong.c_str(), 10), 0);
    const std::string refusal = zarn_core_last_error(core);
    EXPECT_EQ(zarn_core_search_rows(core, tooLong.c_str(), 10, collect, &read), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(zarn_core_last_error(core), refusal);
    // A missing callback or a missing core gives 0.
    EXPECT_EQ(zarn_core_search_rows(core, "love", 10, nullptr, nullptr), 0);
    EXPECT_EQ(zarn_core_search_rows(nullptr, "love", 10, collect, &read), 0);
}

}  // namespace
}  // namespace zarn::core::testing
