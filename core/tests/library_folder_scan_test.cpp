// The folder operations: replacing the library by a folder's songs and
// adding a folder's songs to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core_fixture.h"
#include "library/library_replacement.h"
#include "media_tool_fixture.h"

namespace zarn::core::testing {
namespace {

// Scans real folders into a library: short audio files made with ffmpeg fill one temporary folder,
// while a second starts out empty. The adding form is checked for growing the song list without
// changing known ids, the replacing form for dropping songs whose files the folder lacks. Both run
// on the same state, so later expectations build on earlier calls.
class LibraryFolderScan : public CoreFixture {
protected:
    void tone(const std::string& name) {
        std::filesystem::create_directories(media_.path());
        ASSERT_TRUE(runTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 " +
                            shellQuoted((media_ / name).string())));
    }
    std::string folder() const { return media_.path().string(); }
    TemporaryFolder media_;
    TemporaryFolder empty_;
};

TEST_F(LibraryFolderScan, ScanAddsAndReplaceExchanges) {
    int32_t singerId = singer("A");
    int32_t old = song("old");
    enqueue(old, singerId);
    EXPECT_EQ(scanFolderIntoLibrary(state(), empty_.path().string()), 0u);
    EXPECT_EQ(state().songs.size(), 1u);

    tone("One.mp3");
    tone("Two.mp3");
    EXPECT_EQ(scanFolderIntoLibrary(state(), folder()), 2u);
    ASSERT_EQ(state().songs.size(), 3u);
    EXPECT_EQ(state().songs[0].id, old);
    const int32_t firstScanId = state().songs[1].id;
    // Songs already in the library are counted and keep their ids.
    EXPECT_EQ(scanFolderIntoLibrary(state(), folder()), 2u);
    ASSERT_EQ(state().songs.size(), 3u);
    EXPECT_EQ(state().songs[1].id, firstScanId);

    // The song "old" has no file in this folder, so it leaves and takes its queue entry along; the
    // two scanned songs stay under their ids.
    EXPECT_EQ(replaceLibraryFromFolder(state(), folder()), 2u);
    EXPECT_EQ(state().songs.size(), 2u);
    EXPECT_TRUE(state().queue.empty());
    EXPECT_EQ(state().songs[0].id, firstScanId);

    EXPECT_EQ(replaceLibraryFromFolder(state(), empty_.path().string()), 0u);
    EXPECT_TRUE(state().songs.empty());
}

TEST_F(LibraryFolderScan, ScanErrorsPassThroughBeforeAnythingChanges) {
    song("kept");
    std::ofstream(empty_ / "file.txt") << "x";
    // One path names a plain file, the other nothing. Both must throw, unlike an empty folder,
    // which is valid and gives 0.
    for (const std::string& bad : {(empty_ / "file.txt").string(), (empty_ / "missing").string()}) {
        EXPECT_ANY_THROW(replaceLibraryFromFolder(state(), bad)) << bad;
        EXPECT_ANY_THROW(scanFolderIntoLibrary(state(), bad)) << bad;
        EXPECT_EQ(state().songs.size(), 1u);
    }
}

}  // namespace
}  // namespace zarn::core::testing
