// The common filename word cache: stem words, ranking, postings, limits,
// lookups and the worker count, and that a parallel build equals a serial one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <algorithm>
#include <string>
#include <vector>

#include "boundary/boundary_rejection.h"
#include "common_cache/common_filename_word_cache.h"
#include "common_cache/common_word_matcher.h"

namespace zarn::core {
namespace {

// Checks the word cache from the bottom up: splitting a path into stem words, matching words
// inside longer runs, then building, ranking and looking up. The helpers turn plain path strings
// into songs and read words and postings back, so expectations can be written as literal lists; a
// posting is the index of a song in the input list. The number of build workers comes from an
// environment variable, which the tests change only for a scope. The last test builds the same
// songs with one worker and with eight and compares the results.
std::vector<Song> songsAt(const std::vector<std::string>& paths) {
    std::vector<Song> songs;
    for (const std::string& path : paths) {
        Song song;
        song.path = path;
        songs.push_back(song);
    }
    return songs;
}

// Keeps the order of the entries, which lets callers check the sorting as well as the content.
std::vector<std::string> words(const CommonFilenameWordCache& cache) {
    std::vector<std::string> out;
    for (const CommonWordEntry& entry : cache.entries) out.push_back(entry.word);
    return out;
}

// Goes through lookup, so a call also moves the hit or miss counter of the cache. The result is
// copied into a vector to compare it with literal lists.
std::vector<uint32_t> postings(const CommonFilenameWordCache& cache, const std::string& word) {
    CommonWordLookup hit = cache.lookup(word);
    return std::vector<uint32_t>(hit.postings.begin(), hit.postings.end());
}

// Sets the worker variable for one scope and puts the old value back.
class WorkerSetting {
public:
    // A null value removes the variable. The old value is copied into a string before the change,
    // since setenv and unsetenv may invalidate the pointer that getenv returned.
    explicit WorkerSetting(const char* value) {
        if (const char* old = std::getenv(kName)) previous_ = old;
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
    }
    ~WorkerSetting() {
        if (previous_)
            setenv(kName, previous_->c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char* kName = "ZARN_COMMON_CACHE_WORKERS";
    // Empty when the variable was not set before, in which case the destructor unsets it again.
    std::optional<std::string> previous_;
};

// Joins numbered runs with single spaces: runsOf(3, 'w') gives "w0 w1 w2".
std::string runsOf(int count, char letter) {
    std::string stem;
    for (int i = 0; i < count; ++i) {
        if (i) stem += ' ';
        stem += letter;
        stem += std::to_string(i);
    }
    return stem;
}

TEST(CommonCacheStem, StemsAndWords) {
    struct Case {
        std::string path;
        std::string stem;
        std::vector<std::string> words;
    };
    // Both slash kinds end the directory part, and only the last extension is cut, so x.tar.gz
    // keeps x.tar. Words come out in lower case, sorted and without repeats. A non-ASCII letter
    // ends a run, so Café yields caf, and a run of 49 characters is dropped while one of 48 is
    // kept.
    const std::vector<Case> cases = {
        {"C:\\Music\\Artist - Title (1974).mp3", "Artist - Title (1974)", {"1974", "artist", "title"}},
        {"/m/x.tar.gz", "x.tar", {"tar", "x"}},
        {"/m/.mp3", "", {}},
        {"Café", "Café", {"caf"}},
        {"/m/a/", "", {}},
        {"/m/Love love LOVE.cdg", "Love love LOVE", {"love"}},
        {"/m/" + std::string(49, 'x') + " ok.mp3", std::string(49, 'x') + " ok", {"ok"}},
        {"/m/" + std::string(48, 'y') + ".mp3", std::string(48, 'y'), {std::string(48, 'y')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameStem(c.path), c.stem) << c.path;
        // The leftover word proves that the function clears its output instead of appending to it.
        std::vector<std::string> found{"stale"};
        EXPECT_TRUE(collectStemWords(c.path, found)) << c.path;
        EXPECT_EQ(found, c.words) << c.path;
    }
}

TEST(CommonCacheStem, AtMost128Runs) {
    std::vector<std::string> found;
    // The run of 60 letters is too long to be a word and does not count towards the 128.
    EXPECT_TRUE(collectStemWords(runsOf(128, 'w') + " " + std::string(60, 'z'), found));
    EXPECT_EQ(found.size(), 128u);
    // Repeats count towards the limit before they are merged.
    EXPECT_FALSE(collectStemWords(runsOf(128, 'w') + " w0", found));

    // One song over the limit makes the whole build return null, even though the other song is
    // fine.
    EXPECT_EQ(buildCommonFilenameWordCache(songsAt({"/a/ok.mp3", runsOf(129, 'q') + ".mp3"}), 100), nullptr);
    EXPECT_NE(buildCommonFilenameWordCache(songsAt({"/a/ok.mp3", runsOf(128, 'q') + ".mp3"}), 100), nullptr);
}

TEST(CommonCacheMatcher, ReportsOverlappingWordsWithinOneRun) {
    // The matcher reports positions in this list, so 0 stands for love and 4 for glove.
    const std::vector<std::string_view> list = {"love", "song", "so", "ong", "glove"};
    CommonWordMatcher matcher(list);
    std::vector<int32_t> reported;
    matcher.scan("GLovesong x-love", [&](int32_t w) { reported.push_back(w); });
    // glove+love at 'e', so, song+ong, then love after the separator.
    std::vector<int32_t> expected = {4, 0, 2, 1, 3, 0};
    EXPECT_EQ(reported, expected);
    reported.clear();
    // A separator resets the match, so "lo-ve" does not give love and "so.ng" gives only so.
    matcher.scan("lo-ve so.ng", [&](int32_t w) { reported.push_back(w); });
    EXPECT_EQ(reported, std::vector<int32_t>{2});

    const std::vector<std::string_view> bad = {"ok", "no-way"};
    // A list word containing a separator could not match within one run, and the constructor
    // refuses it by throwing.
    EXPECT_THROW(CommonWordMatcher{bad}, std::logic_error);
}

TEST(CommonCacheBuild, EmptyListGivesEmptyCache) {
    // A limit of 0 is raised to the minimum here. The default of 25000 for 0 applies when building
    // through a handle.
    auto cache = buildCommonFilenameWordCache({}, 0);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->wordCount, 0u);
    EXPECT_EQ(cache->songCount, 0u);
    EXPECT_EQ(cache->referenceCount, 0u);
    EXPECT_EQ(cache->wordLimit, kCommonCacheMinWords);
    EXPECT_FALSE(cache->lookup("x").found);
}

TEST(CommonCacheBuild, PostingsCountEverySongOnceAlsoInsideLongerRuns) {
    auto songs = songsAt({"/m/Lovesong.mp3", "/m/Glove.mp3", "/m/Love - Song.mp3", "/m/Other.mp3",
                          "/m/love love.mp3", "/m/song.love"});
    auto cache = buildCommonFilenameWordCache(songs, 100);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->songCount, songs.size());
    // Song 0 counts through Lovesong and song 1 through Glove. Song 4 has the word twice but is
    // listed once, and song 5 is absent because its "love" is the extension.
    EXPECT_EQ(postings(*cache, "love"), (std::vector<uint32_t>{0, 1, 2, 4}));
    EXPECT_EQ(postings(*cache, "song"), (std::vector<uint32_t>{0, 2, 5}));
    EXPECT_EQ(postings(*cache, "other"), (std::vector<uint32_t>{3}));
    // Words of extensions are not stem words.
    EXPECT_FALSE(cache->lookup("mp3").found);
    // The estimate is 56 bytes per entry plus the word's bytes plus 4 per posting: "other" with
    // one song comes to 56 + 5 + 4 = 65.
    uint64_t references = 0, memory = 56 * cache->entries.size();
    for (const auto& entry : cache->entries) {
        references += entry.postings.size();
        memory += entry.word.size() + 4 * entry.postings.size();
    }
    EXPECT_EQ(cache->referenceCount, references);
    EXPECT_EQ(cache->memoryEstimate, memory);
    EXPECT_EQ(cache->wordCount, cache->entries.size());
    EXPECT_GE(cache->buildMilliseconds, 0.0);
}

TEST(CommonCacheBuild, RanksByCountThenBytesAndKeepsTheLimit) {
    // 150 distinct words; w0..w49 occur in three songs each and rank first,
    // the single ones follow in byte order: w100..w149 before w50..w99.
    std::vector<std::string> paths;
    for (int k = 0; k < 150; ++k) {
        int copies = k < 50 ? 3 : 1;
        for (int c = 0; c < copies; ++c) paths.push_back("/m/w" + std::to_string(k) + ".mp3");
    }
    // With a limit of 100, the fifty frequent words leave fifty places, which w100..w149 fill
    // exactly. They beat w50 because '1' sorts before '5'.
    auto cache = buildCommonFilenameWordCache(songsAt(paths), 100);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->wordCount, 100u);
    for (int k = 0; k < 50; ++k) EXPECT_TRUE(cache->lookup("w" + std::to_string(k)).found) << k;
    EXPECT_TRUE(cache->lookup("w100").found);
    EXPECT_TRUE(cache->lookup("w149").found);
    EXPECT_FALSE(cache->lookup("w50").found);
    EXPECT_FALSE(cache->lookup("w99").found);
    // Rank only decides which words stay; the entries themselves are stored in byte order.
    auto sorted = words(*cache);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));

    auto ties = buildCommonFilenameWordCache(songsAt({"/m/b abc ab.mp3"}), 100);
    ASSERT_NE(ties, nullptr);
    EXPECT_EQ(words(*ties), (std::vector<std::string>{"ab", "abc", "b"}));
}

// Lookup does not fold case, so "Love" misses although the song is named that way; the caller must
// pass a lower case key. Prefixes and extensions of a stored word miss too.
TEST(CommonCacheLookup, ExactLowerCaseKeysAndCounters) {
    auto cache = buildCommonFilenameWordCache(songsAt({"/m/Love.mp3"}), 100);
    ASSERT_NE(cache, nullptr);
    struct Case {
        const char* key;
        bool found;
    };
    const Case cases[] = {{"love", true}, {"Love", false}, {"lov", false}, {"lovex", false}, {"", false}};
    uint64_t hits = 0, misses = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(cache->lookup(c.key).found, c.found) << c.key;
        (c.found ? hits : misses)++;
    }
    EXPECT_EQ(cache->hits(), hits);
    EXPECT_EQ(cache->misses(), misses);
}

TEST(CommonCacheWorkers, CountFromSongsAndSetting) {
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is assumed.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        const char* setting;
        uint64_t songs;
        unsigned expected;
        bool rejected;
    };
    // Without a usable setting the hardware count decides, and 4096 songs allow two workers at
    // most. Taking the minimum keeps the expectation right on a single-core machine.
    const unsigned hardwareAt4096 = std::min(hardware, 2u);
    // Below 4096 songs one worker is used whatever the setting says, and 8 is the upper bound, so
    // 64 becomes 8. Zero, negative numbers, text and 4294967296, one more than 32 unsigned bits
    // can hold, are rejected and fall back to the hardware count.
    const Case cases[] = {
        {"16", 4095, 1, false},
        {"16", 4096, 2, false},
        {"3", 100000, 3, false},
        {"64", 100000, 8, false},
        {nullptr, 4096, hardwareAt4096, false},
        {"", 4096, hardwareAt4096, false},
        {"0", 4096, hardwareAt4096, true},
        {"-2", 4096, hardwareAt4096, true},
        {"4294967296", 4096, hardwareAt4096, true},
        {"two", 4096, hardwareAt4096, true},
    };
    for (const Case& c : cases) {
        WorkerSetting setting(c.setting);
        BoundaryRejectionReport report;
        {
            // The inner block closes the scope before the report is read.
            BoundaryRejectionScope scope(report);
            EXPECT_EQ(commonCacheWorkerCount(c.songs), c.expected) << (c.setting ? c.setting : "unset") << c.songs;
        }
        EXPECT_EQ(report.rejected > 0, c.rejected) << (c.setting ? c.setting : "unset");
        if (c.rejected) {
            EXPECT_EQ(report.first.target, static_cast<uint32_t>(BoundaryTarget::UnsignedParameter));
        }
    }
}

TEST(CommonCacheBuild, ParallelBuildEqualsSerialBuild) {
    std::vector<std::string> paths;
    const char* vocabulary[] = {"love", "night", "Dance", "fire", "rain", "Lovesong", "glove", "x1", "2024"};
    for (int i = 0; i < 20000; ++i) {
        std::string name = "/music/";
        // The step of 3 picks three different words per song: i = 12 gives indices 4, 7 and 1, so
        // the name starts with "rain x1 night".
        for (int w = 0; w < 3; ++w) name += std::string(vocabulary[(i * 7 + w * 3 + i / 11) % 9]) + " ";
        // The 997 numbers and nine vocabulary words make 1006 distinct words, more than the limit
        // of 500, so the comparison also covers which words are cut.
        name += std::to_string(i % 997) + ".mp3";
        paths.push_back(name);
    }
    auto songs = songsAt(paths);
    std::shared_ptr<const CommonFilenameWordCache> serial, parallel;
    {
        WorkerSetting one("1");
        serial = buildCommonFilenameWordCache(songs, 500);
    }
    {
        WorkerSetting eight("8");
        // Without this check the second build could run with fewer workers and the comparison
        // would prove little.
        ASSERT_EQ(commonCacheWorkerCount(songs.size()), 8u);
        parallel = buildCommonFilenameWordCache(songs, 500);
    }
    ASSERT_NE(serial, nullptr);
    ASSERT_NE(parallel, nullptr);
    // Must hold before the loop, which pairs the entries of both caches by index.
    ASSERT_EQ(words(*serial), words(*parallel));
    for (size_t i = 0; i < serial->entries.size(); ++i)
        EXPECT_EQ(serial->entries[i].postings, parallel->entries[i].postings) << serial->entries[i].word;
    EXPECT_EQ(serial->referenceCount, parallel->referenceCount);
    // Counts the expected songs independently of the cache. Searching the full path is fine
    // because neither the directory nor the extension contains the word, and Lovesong and glove
    // count as well.
    size_t withLove = 0;
    for (const auto& p : paths)
        if (p.find("love") != std::string::npos || p.find("Love") != std::string::npos) ++withLove;
    EXPECT_EQ(postings(*serial, "love").size(), withLove);
}

}  // namespace
}  // namespace zarn::core
