// Installing a large index generation beside the interface's calls: the
// calls are not held up for the length of the install, and what they change
// meanwhile is in the library afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "context/core_context.h"
#include "index_import/index_generation_import.h"
#include "library/library_replacement.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace zarn::core::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kSongs = 200000;

// `count` songs from `first` on, as readIndexGeneration stages them.
StagedGeneration staged(size_t first, size_t count) {
    StagedGeneration generation;
    generation.songs.reserve(count);
    for (size_t i = first; i < first + count; ++i) {
        Song song;
        song.id = static_cast<int32_t>(i - first + 1);
        song.artist = "Artist " + std::to_string(i % 977);
        song.title = "Title " + std::to_string(i);
        song.path = "/media/disc " + std::to_string(i / 4000) + "/" + song.artist + " - " + song.title + ".mp3";
        song.format = "MP3";
        generation.songs.push_back(std::move(song));
    }
    generation.searchText = buildSongSearchText(generation.songs);
    generation.pathOrder = songPathOrder(generation.songs);
    return generation;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class IndexInstallBesideCalls : public ::testing::Test {
protected:
    void SetUp() override {
        core = zarn_core_create();
        ASSERT_NE(core, nullptr);
        ASSERT_EQ(installIndexGeneration(*core, staged(0, kSongs)), kSongs);
    }
    void TearDown() override { zarn_core_free(core); }

    zarn_core* core = nullptr;
};

// A thread reads the song count as the interface does, every 0.1 ms, while
// the library is replaced by one that shares half its songs. Each read must
// see the old or the new library whole, and the longest read must stay far
// below the install's own time (holding the lock for the install makes the
// two about equal). A loaded machine can stall one round; three are tried.
TEST_F(IndexInstallBesideCalls, ReadsAreNotHeldUpByTheInstall) {
    double longest = 0.0;
    double install = 0.0;
    int reads = 0;
    bool passed = false;
    for (int round = 0; round < 3 && !passed; ++round) {
        const size_t before = static_cast<size_t>(zarn_core_song_count(core));
        const size_t after = before == kSongs ? kSongs + 1000 : kSongs;
        StagedGeneration next = staged(kSongs / 2, after);
        std::atomic<bool> stop{false};
        std::atomic<bool> measuring{false};
        std::atomic<int> started{0};
        std::atomic<bool> torn{false};
        double threadLongest = 0.0;
        int threadReads = 0;
        std::thread reader([&] {
            while (!stop.load()) {
                const bool counted = measuring.load();
                const Clock::time_point start = Clock::now();
                const size_t count = static_cast<size_t>(zarn_core_song_count(core));
                const double took = millisecondsSince(start);
                if (count != before && count != after) torn = true;
                if (counted) {
                    threadLongest = std::max(threadLongest, took);
                    ++threadReads;
                }
                started.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        while (started.load() == 0) std::this_thread::yield();
        measuring = true;
        const Clock::time_point start = Clock::now();
        const uint32_t installed = installIndexGeneration(*core, std::move(next));
        install = millisecondsSince(start);
        measuring = false;
        stop = true;
        reader.join();
        ASSERT_EQ(installed, after);
        EXPECT_FALSE(torn.load());
        longest = threadLongest;
        reads = threadReads;
        passed = reads >= 10 && longest * 4 < install;
    }
    EXPECT_TRUE(passed) << "longest read " << longest << " ms of " << reads << " during an install of " << install
                        << " ms";
}

// A thread adds singers and queues a song that stays for each, as an
// operator would during a reload; every one is there afterwards.
TEST_F(IndexInstallBesideCalls, ChangesMadeDuringTheInstallAreKept) {
    const int32_t keptSong = core->library.songs[kSongs - 1].id;  // its path is in both lists
    StagedGeneration next = staged(kSongs / 2, kSongs);
    std::atomic<bool> stop{false};
    std::atomic<bool> installing{false};
    std::vector<int32_t> singers;
    std::vector<int32_t> entries;
    int madeWhileInstalling = 0;
    std::thread writer([&] {
        for (int n = 0; !stop.load(); ++n) {
            const bool during = installing.load();
            const int32_t singer = zarn_core_add_singer(core, ("Guest " + std::to_string(n)).c_str());
            if (singer <= 0) break;
            singers.push_back(singer);
            const int32_t entry = zarn_core_enqueue_for_singer(core, keptSong, singer);
            if (entry <= 0) break;
            entries.push_back(entry);
            if (during && installing.load()) ++madeWhileInstalling;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    while (zarn_core_singer_count(core) == 0) std::this_thread::yield();
    installing = true;
    const uint32_t installed = installIndexGeneration(*core, std::move(next));
    installing = false;
    stop = true;
    writer.join();

    ASSERT_EQ(installed, kSongs);
    EXPECT_GT(madeWhileInstalling, 0) << "the writer never ran during the install";
    std::lock_guard<std::recursive_mutex> lock(core->mutex);
    const LibraryState& library = core->library;
    ASSERT_NE(library.findSongById(keptSong), nullptr);
    EXPECT_EQ(library.findSongById(keptSong)->path, library.songs[kSongs / 2 - 1].path);
    std::vector<int32_t> singerIds;
    for (const Singer& singer : library.singers) singerIds.push_back(singer.id);
    EXPECT_EQ(singerIds, singers);
    std::vector<int32_t> entryIds;
    for (const QueueEntry& entry : library.queue) {
        entryIds.push_back(entry.id);
        EXPECT_EQ(entry.song.id, keptSong);
    }
    std::sort(entryIds.begin(), entryIds.end());
    EXPECT_EQ(entryIds, entries);
}

}  // namespace
}  // namespace zarn::core::testing
