/*
 * Checks the path of a query from text to tracks: normalize_key cleans the text, query_variants
 * adds other word orders and word pairs, search finds matching keys, and resolve_matches turns
 * those into track ordinals. search_keys and search_tracks take raw query text and run the steps
 * together. What search returns are positions in the posting table, not track ordinals, which is
 * why the two kinds of number have different types here. The later tests drive the length limit
 * and the two work limits, one on matched keys and one on visited posting entries.
 */
#include "search/index_search.h"

#include <gtest/gtest.h>

#include <string>

#include "index_fixture.h"
#include "keymap/raw/builder.h"
#include "search/index_key.h"
#include "store/index_loader.h"
#include "store/rejection_record.h"

namespace zarn::indexer {
namespace {

using testing::FixtureIndex;
using testing::TemporaryFolder;
using testing::writeFile;

TEST(NormalizeKeyTest, LowerCasesAndCollapsesSeparators) {
    struct Case {
        std::string text;
        std::string key;
    };
    // Only ASCII letters and digits survive; a run of anything else becomes one space, and none is
    // left at either end. The two bytes of an accented letter are such a run, so a word is split
    // in the middle ("r yksopp") but merely shortened at its end ("beyonc").
    const Case cases[] = {
        {"Hello,   World!", "hello world"}, {"Beyonc\xC3\xA9", "beyonc"}, {"---", ""}, {"", ""},
        {"  AC/DC - T.N.T. ", "ac dc t n t"}, {"R\xC3\xB6yksopp 2", "r yksopp 2"}, {"a\tb\nc", "a b c"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_key(c.text), c.key) << c.text;
}

TEST(TrackKeysTest, DerivesTheBuilderKeysInOrder) {
    const std::vector<std::string> keys = track_keys({"Dancing Queen", "ABBA", "SC", "/m/Pop/ABBA - Dancing Queen.mp3"});
    // Order and repeats are both part of the expectation: "abba dancing queen" stands here four
    // times, because the list is not reduced to distinct keys.
    const std::vector<std::string> expected = {
        "dancing queen",
        "sc", "sound choice",
        "abba dancing queen", "dancing queen abba", "abba dancing queen",
        "abba dancing", "abba queen", "dancing queen",
        "abba dancing queen", "abba dancing queen", "abba dancing", "abba queen", "dancing queen",
    };
    EXPECT_EQ(keys, expected);
    // No artist: no combined keys; a stem that is not UTF-8 gives an empty key.
    const std::vector<std::string> bare = track_keys({"X", "", "", "/m/\xFF.mp3"});
    EXPECT_EQ(bare, (std::vector<std::string>{"x", "", ""}));
    // Eight words give 8 * 7 / 2 = 28 pairs. Nine would give 36, but past eight words no pairs are
    // made at all.
    EXPECT_TRUE(word_pair_keys("a b c d e f g h i").empty());
    EXPECT_EQ(word_pair_keys("a b c d e f g h").size(), 28u);
}

TEST(QueryVariantsTest, AddsSortedWordsAndWordPairs) {
    struct Case {
        const char* query;
        std::vector<std::string> variants;
    };
    // Variants come out sorted and without repeats. For "c b a" they are the query itself, its
    // sorted words "a b c" and the pairs "a b", "a c" and "b c". Sorting also drops repeated
    // words, so "love me love" adds "love me". Nine words already in order add nothing.
    const Case cases[] = {
        {"world hello", {"hello world", "world hello"}},
        {"love me love", {"love me", "love me love"}},
        {"abba", {"abba"}},
        {"c b a", {"a b", "a b c", "a c", "b c", "c b a"}},
        {"a b c d e f g h i", {"a b c d e f g h i"}},
    };
    for (const Case& c : cases) EXPECT_EQ(query_variants(c.query), c.variants) << c.query;
    EXPECT_EQ(query_variants("a b c d e f g h").size(), 29u);  // itself and 28 pairs
}

// An index whose keys are given directly, each with its ordinals.
LoadedIndex indexOf(const TemporaryFolder& folder, const std::vector<std::pair<std::string, std::vector<uint32_t>>>& rows,
                    size_t trackCount) {
    keymap::raw::Builder builder;
    std::string postings;
    for (const auto& [key, ordinals] : rows) {
        // EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(builder.insert(key).ok());
        postings += key;
        for (uint32_t o : ordinals) postings += "\t" + std::to_string(o);
        postings += "\n";
    }
    const std::vector<uint8_t> bytes = builder.finish();
    std::string tracks = "ordinal\tmedia_rel\tcdg_rel\tartist\ttitle\tprovider\n";
    // Each row has a path of its own (t0.mp3, t1.mp3 and so on), since the loader refuses
    // duplicate media paths.
    for (size_t i = 0; i < trackCount; ++i) tracks += std::to_string(i) + "\tt" + std::to_string(i) + ".mp3\t\t\tT\t\n";
    writeFile(folder.path() / "keys.fst", std::string(bytes.begin(), bytes.end()));
    writeFile(folder.path() / "postings.tsv", postings);
    writeFile(folder.path() / "tracks.tsv", tracks);
    writeFile(folder.path() / "manifest.json", "{\"schema\":\"zarn.fst-index.v1\",\"mediaRoot\":\"/m\"}");
    IndexResult<LoadedIndex> index = load_index(folder.path());
    EXPECT_TRUE(index.ok()) << index.error();
    return std::move(index).value();
}

TEST(SearchTest, FindsKeysByPrefixAndDistanceAcrossWordOrder) {
    TemporaryFolder folder;
    // Each key's one ordinal equals its row number, so the postings expected below can be read as
    // rows of this list.
    const LoadedIndex index = indexOf(folder,
                                      {{"hallo", {0}},
                                       {"halo", {1}},
                                       {"hello world", {2}},
                                       {"love me", {3}},
                                       {"love me love", {4}},
                                       {"world hello", {5}}},
                                      6);
    struct Case {
        const char* query;
        uint32_t distance;
        SearchMode mode;
        std::vector<uint64_t> postings;
    };
    // "halo" reaches "hallo" with one insertion. "wrld helo" needs two edits for "world hello",
    // and its sorted variant "helo wrld" two for "hello world". With "zz" three edits could turn
    // the query into the start of any key, so the empty result shows that prefix mode ignores the
    // distance.
    const Case cases[] = {
        {"halo", 1, SearchMode::Fuzzy, {0, 1}},
        {"halo", 0, SearchMode::Fuzzy, {1}},
        {"hal", 0, SearchMode::Prefix, {0, 1}},
        {"World, Hello", 0, SearchMode::Fuzzy, {2, 5}},   // "hello world" and "world hello"
        {"love me love", 0, SearchMode::Fuzzy, {3, 4}},   // sorted words "love me"
        {"wrld helo", 7, SearchMode::Fuzzy, {2, 5}},       // distance 7 is 3
        {"lo", 0, SearchMode::Prefix, {3, 4}},
        {"zz", 3, SearchMode::Prefix, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // search expects a key that is already normalized; search_keys below gets the raw text,
        // such as "World, Hello", and must arrive at the same number.
        IndexResult<std::vector<uint64_t>> found = search(index, normalize_key(c.query), c.distance, c.mode);
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(*found, c.postings);
        IndexResult<uint64_t> count = search_keys(index, c.query, c.distance, c.mode);
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(*count, c.postings.size());
    }
    // The query normalizes to an empty key. That counts as no match, not as an error and not as a
    // prefix of every key.
    IndexResult<uint64_t> none = search_keys(index, "---", 2, SearchMode::Fuzzy);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
    IndexResult<std::vector<uint32_t>> noTracks = search_tracks(index, "---", 2);
    ASSERT_TRUE(noTracks.ok());
    EXPECT_TRUE(noTracks->empty());
}

TEST(SearchTest, ResolvesTracksOnceInPostingOrder) {
    TemporaryFolder folder;
    // "aa" and "ab" lie within one edit of the query and "zz" does not. Their entries 4, 2 and 2,
    // 9 are joined in that order and the second 2 is dropped, giving 4, 2, 9 without sorting.
    const LoadedIndex index = indexOf(folder, {{"aa", {4, 2}}, {"ab", {2, 9}}, {"zz", {1}}}, 10);
    IndexResult<std::vector<uint32_t>> tracks = search_tracks(index, "aa", 1);
    ASSERT_TRUE(tracks.ok()) << tracks.error();
    EXPECT_EQ(*tracks, (std::vector<uint32_t>{4, 2, 9}));
    // Three keys have postings 0 to 2, so 3 is the first that does not exist.
    EXPECT_EQ(resolve_matches(index, {3}).error(), "missing index posting");
}

TEST(SearchTest, RefusesOverlongQueriesAndExhaustedBudgets) {
    TemporaryFolder folder;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> rows;
    // Counting from 10000 keeps the keys equally long, so their byte order is also their numeric
    // order.
    for (int i = 0; i < 2000; ++i) rows.push_back({"k" + std::to_string(10000 + i), {0}});
    const LoadedIndex index = indexOf(folder, rows, 1);
    struct Case {
        const char* name;
        std::string query;
        uint32_t distance;
        SearchMode mode;
        const char* error;  // nullptr: succeeds
        uint32_t outcome;
    };
    std::string longQuery;
    // 200 letters are far below the 1024-byte limit, so the refusal comes from the work of
    // matching at distance 3 and not from the length.
    for (int i = 0; i < 200; ++i) longQuery += char('a' + (i * 7) % 26);
    const Case cases[] = {
        {"1024 bytes", std::string(1024, 'a'), 0, SearchMode::Prefix, nullptr, 0},
        {"1025 bytes", std::string(1025, 'a'), 0, SearchMode::Prefix, "index resource admission exceeded", 5},
        {"NUL byte", std::string("ab\0", 3), 0, SearchMode::Prefix, "index resource admission exceeded", 5},
        {"automaton too large", longQuery, 3, SearchMode::Fuzzy, "index search work budget exceeded", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a 5 left by one refusal cannot satisfy the check of the
        // next.
        threadRejectionRecord().outcome = 0;
        IndexResult<uint64_t> count = search_keys(index, c.query, c.distance, c.mode);
        if (!c.error) {
            EXPECT_TRUE(count.ok()) << count.error();
            continue;
        }
        ASSERT_FALSE(count.ok());
        EXPECT_EQ(count.error(), c.error);
        EXPECT_EQ(threadRejectionRecord().outcome, c.outcome);
    }
}

TEST(SearchTest, MoreThanHalfAMillionMatchedPostingsIsTheWorkBudget) {
    TemporaryFolder folder;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> rows;
    // Keys k1000000 to k1500000: the prefix "k" matches 500001 of them, one more than half a
    // million.
    for (uint32_t i = 0; i < 500001; ++i) rows.push_back({"k" + std::to_string(1000000 + i), {0}});
    const LoadedIndex index = indexOf(folder, rows, 1);
    EXPECT_EQ(search(index, "k", 0, SearchMode::Prefix).error(), "index search work budget exceeded");
    IndexResult<std::vector<uint64_t>> fewer = search(index, "k10", 0, SearchMode::Prefix);
    ASSERT_TRUE(fewer.ok());
    EXPECT_EQ(fewer->size(), 100000u);  // k1000000 to k1099999
}

TEST(SearchTest, TooManyVisitedPostingEntriesIsTheWorkBudget) {
    TemporaryFolder folder;
    // 5 keys of 500000 entries each all match "ab" by prefix: 2.5 million entries.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> rows;
    std::vector<uint32_t> all(500000);
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    for (const char* key : {"ab1", "ab2", "ab3", "ab4", "ab5"}) rows.push_back({key, all});
    const LoadedIndex index = indexOf(folder, rows, all.size());
    IndexResult<std::vector<uint64_t>> found = search(index, "ab", 0, SearchMode::Prefix);
    // The search itself succeeds, as it matched only five keys; the limit applies when their
    // entries are resolved. Four postings, 2 million entries, still pass. Entries count each time
    // they are visited, although the five lists name the same 500000 tracks.
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(resolve_matches(index, *found).error(), "index search work budget exceeded");
    EXPECT_TRUE(resolve_matches(index, {0, 1, 2, 3}).ok());
}

}  // namespace
}  // namespace zarn::indexer
