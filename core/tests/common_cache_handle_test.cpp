// The common cache build handle: word limits, chunked copies, staleness
// after library changes and newer handles, publication and the statistics.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "common_cache/common_cache_snapshot.h"
#include "zarn/common_cache.h"

namespace zarn::core::testing {
namespace {

// Takes a cache build handle through its life: begin, reserve, copy the songs in chunks, build,
// publish, free. The steps have to come in that order, and the tests check the return code of a
// step taken too early or repeated. A handle is tied to the library revision and to being the
// latest one begun, so adding a song or beginning another handle makes it refuse further work.
// Publishing moves the built cache into the core, where the word count, memory and hit statistics
// are then read.
class CommonCacheHandle : public CoreFixture {
protected:
    void addSongs(int count) {
        // The i % 7 part gives seven shared words, while the n part is unique per song: i = 9
        // gives "Word2 n9".
        for (int i = 0; i < count; ++i) song("Word" + std::to_string(i % 7) + " n" + std::to_string(i));
    }
    // Returns a handle that is already reserved, so a later -1 from the copy step cannot come from
    // a missing reserve.
    zarn_common_cache_snapshot* begin() {
        zarn_common_cache_snapshot* handle = zarn_core_common_cache_snapshot_begin(core);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(zarn_common_cache_snapshot_reserve(handle), 1);
        return handle;
    }
    void fill(zarn_common_cache_snapshot* handle) {
        // The copy step answers with the number of songs copied, 0 at the end and -1 on refusal.
        // The loop stops on both, so a refusal shows up only in the build that follows.
        while (zarn_core_common_cache_snapshot_continue(core, handle, 16000) > 0) {
        }
    }
};

TEST_F(CommonCacheHandle, NewContextHasNoCache) {
    EXPECT_EQ(zarn_common_cache_default_words(), 25000);
    EXPECT_EQ(zarn_common_cache_min_words(), 100);
    EXPECT_EQ(zarn_common_cache_max_words(), 50000);
    EXPECT_EQ(zarn_core_has_common_cache(core), 0);
    EXPECT_EQ(zarn_core_common_cache_word_count(core), 0);
    EXPECT_EQ(zarn_core_common_cache_word_limit(core), 0);
    EXPECT_EQ(zarn_core_common_cache_references(core), 0u);
    EXPECT_EQ(zarn_core_common_cache_hits(core), 0u);
    EXPECT_EQ(zarn_core_common_cache_misses(core), 0u);
    EXPECT_EQ(zarn_core_common_cache_memory_bytes(core), 0u);
    EXPECT_EQ(zarn_core_common_cache_build_milliseconds(core), 0.0);
    // The revision of a new core starts at 1, not 0.
    EXPECT_EQ(zarn_core_library_revision(core), 1u);
    EXPECT_EQ(zarn_core_common_cache_snapshot_begin(nullptr), nullptr);
    EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, nullptr, 1), -1);
    EXPECT_EQ(zarn_common_cache_snapshot_build(nullptr, 1), 0);
    EXPECT_EQ(zarn_core_publish_common_cache(core, nullptr), 0);
    // These two return nothing, so the check is simply that a null handle gets through them.
    zarn_common_cache_snapshot_release_retired(nullptr);
    zarn_common_cache_snapshot_free(nullptr);
}

TEST_F(CommonCacheHandle, ChunkSizes) {
    addSongs(1200);
    struct Case {
        int chunk;
        std::vector<int> answers;
    };
    // A chunk of zero or less falls back to 500 songs, so 1200 songs arrive as 500, 500, 200 and
    // then 0. A chunk above the song count copies everything in one call.
    const Case cases[] = {{0, {500, 500, 200, 0}}, {-3, {500, 500, 200, 0}}, {1000, {1000, 200, 0}},
                          {100000, {1200, 0}}};
    for (const Case& c : cases) {
        zarn_common_cache_snapshot* handle = zarn_core_common_cache_snapshot_begin(core);
        EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, handle, c.chunk), -1);  // not reserved
        ASSERT_EQ(zarn_common_cache_snapshot_reserve(handle), 1);
        // Reserving again before the build succeeds and does no harm.
        EXPECT_EQ(zarn_common_cache_snapshot_reserve(handle), 1);
        std::vector<int> answers;
        for (size_t i = 0; i < c.answers.size(); ++i)
            answers.push_back(zarn_core_common_cache_snapshot_continue(core, handle, c.chunk));
        EXPECT_EQ(answers, c.answers) << c.chunk;
        EXPECT_EQ(handle->songs[5].path, core->library.songs[5].path);
        EXPECT_TRUE(handle->songs[5].format.empty());
        zarn_common_cache_snapshot_free(handle);
    }
    // Starts over with a core that has no songs. SetUp has to follow, because the framework runs
    // TearDown once more when the test ends.
    CoreFixture::TearDown();
    CoreFixture::SetUp();
    zarn_common_cache_snapshot* empty = begin();
    EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, empty, 0), 0);
    zarn_common_cache_snapshot_free(empty);
}

TEST_F(CommonCacheHandle, WordLimitsAndBuildingOnce) {
    addSongs(20);
    // Zero and negative limits select the default of 25000. Other values are clamped to
    // 100..50000, so 99 becomes 100 and 60000 becomes 50000.
    const struct {
        int given;
        int limit;
    } cases[] = {{0, 25000}, {-1, 25000}, {99, 100}, {60000, 50000}, {300, 300}};
    for (const auto& c : cases) {
        zarn_common_cache_snapshot* handle = begin();
        // This early refusal does not use up the handle: the same call succeeds once the songs are
        // copied.
        EXPECT_EQ(zarn_common_cache_snapshot_build(handle, c.given), 0);  // not filled yet
        fill(handle);
        EXPECT_EQ(zarn_common_cache_snapshot_build(handle, c.given), 1);
        EXPECT_EQ(handle->cache->wordLimit, static_cast<uint64_t>(c.limit));
        EXPECT_TRUE(handle->songs.empty());
        // The clamped limit is what gets compared: a handle built with 60000 accepts 50000 as the
        // same limit.
        EXPECT_EQ(zarn_common_cache_snapshot_build(handle, c.limit), 1);      // same limit: no rebuild
        // Needs a limit that differs from the one built, hence 200 when the handle already stands
        // at 100.
        EXPECT_EQ(zarn_common_cache_snapshot_build(handle, c.limit == 100 ? 200 : 100), 0);  // built already
        EXPECT_EQ(zarn_common_cache_snapshot_reserve(handle), 0);
        EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, handle, 0), -1);
        // Publication works once per handle, so the second call returns 0.
        EXPECT_EQ(zarn_core_publish_common_cache(core, handle), 1);
        EXPECT_EQ(zarn_core_publish_common_cache(core, handle), 0);
        EXPECT_EQ(zarn_core_common_cache_word_limit(core), c.limit);
        zarn_common_cache_snapshot_free(handle);
    }
    // The handles are freed by now, yet the core still answers from the last published cache, the
    // one with limit 300.
    EXPECT_GT(zarn_core_common_cache_word_count(core), 0);
    EXPECT_GT(zarn_core_common_cache_references(core), 0u);
    EXPECT_GT(zarn_core_common_cache_memory_bytes(core), 0u);
}

TEST_F(CommonCacheHandle, NewerHandleWinsAndChangesMakeHandlesStale) {
    addSongs(10);
    zarn_common_cache_snapshot* first = begin();
    zarn_common_cache_snapshot* second = begin();
    // The first handle was reserved, so this -1 is due to the second handle having been begun
    // after it.
    EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, first, 0), -1);
    fill(second);
    ASSERT_EQ(zarn_common_cache_snapshot_build(second, 100), 1);
    EXPECT_EQ(zarn_core_publish_common_cache(core, second), 1);
    zarn_common_cache_snapshot_free(first);
    zarn_common_cache_snapshot_free(second);

    // Hits and misses of a cache live on after it is withdrawn or replaced.
    core->commonCache->lookup("word1");
    core->commonCache->lookup("nothing");
    core->commonCache->lookup("nothing2");
    zarn_common_cache_snapshot* third = begin();
    fill(third);
    ASSERT_EQ(zarn_common_cache_snapshot_build(third, 100), 1);
    ASSERT_EQ(zarn_core_publish_common_cache(core, third), 1);
    // The cache that was replaced is handed to the publishing handle, and releasing it leaves the
    // handle itself usable.
    EXPECT_NE(third->displacedCache, nullptr);
    zarn_common_cache_snapshot_release_retired(third);
    EXPECT_EQ(third->displacedCache, nullptr);
    core->commonCache->lookup("word2");
    // One hit came from the replaced cache (word1) and one from the new cache (word2). Both misses
    // belong to the replaced one, so the totals span the two caches.
    EXPECT_EQ(zarn_core_common_cache_hits(core), 2u);
    EXPECT_EQ(zarn_core_common_cache_misses(core), 2u);
    zarn_common_cache_snapshot_free(third);

    zarn_common_cache_snapshot* stale = begin();
    uint64_t revision = zarn_core_library_revision(core);
    song("late addition");
    EXPECT_EQ(zarn_core_library_revision(core), revision + 1);
    // Adding a song withdraws the published cache at once, but its counters stay in the totals.
    EXPECT_EQ(zarn_core_has_common_cache(core), 0);
    EXPECT_EQ(zarn_core_common_cache_hits(core), 2u);
    EXPECT_EQ(zarn_core_common_cache_misses(core), 2u);
    EXPECT_EQ(zarn_core_common_cache_snapshot_continue(core, stale, 0), -1);
    zarn_common_cache_snapshot_free(stale);

    // The withdrawn cache waits for the next handle, which takes it over.
    EXPECT_NE(core->retiredCommonCache, nullptr);
    zarn_common_cache_snapshot* next = begin();
    EXPECT_EQ(core->retiredCommonCache, nullptr);
    EXPECT_NE(next->retiredCache, nullptr);
    fill(next);
    ASSERT_EQ(zarn_common_cache_snapshot_build(next, 100), 1);
    song("another");  // stale before publication
    EXPECT_EQ(zarn_core_publish_common_cache(core, next), 0);
    EXPECT_EQ(zarn_core_has_common_cache(core), 0);
    zarn_common_cache_snapshot_free(next);
}

// The 129 words exceed the 128 allowed in one stem, so the build fails. The handle still counts as
// built, and repeating the same limit returns 0 because there is no cache to reuse or publish.
TEST_F(CommonCacheHandle, FailedBuildStillMarksTheHandleBuilt) {
    std::string stem;
    for (int i = 0; i < 129; ++i) stem += "w" + std::to_string(i) + " ";
    song(stem);
    zarn_common_cache_snapshot* handle = begin();
    fill(handle);
    EXPECT_EQ(zarn_common_cache_snapshot_build(handle, 100), 0);
    EXPECT_TRUE(handle->built);
    EXPECT_EQ(zarn_common_cache_snapshot_build(handle, 100), 0);
    EXPECT_EQ(zarn_core_publish_common_cache(core, handle), 0);
    zarn_common_cache_snapshot_free(handle);
}

}  // namespace
}  // namespace zarn::core::testing
