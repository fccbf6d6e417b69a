// Library snapshots: the row texts, display and CSV forms, independence
// from later library changes and from the context.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "zarn/library.h"

namespace zarn::core::testing {
namespace {

// Rows go in through the C++ library object and come back out through the C snapshot functions, so
// a test sees just what the snapshot makes of the stored texts. The context pointer is the
// fixture's own, and a test that frees it has to put a new one in its place.
class LibrarySnapshot : public CoreFixture {
protected:
    // A song whose texts are set directly, so no cleaning at the add hides
    // what the snapshot must do.
    void put(const std::string& path, const std::string& title, const std::string& artist,
             const std::string& cdg = "") {
        Song song;
        song.path = path;
        song.title = title;
        song.artist = artist;
        song.format = "mp3";
        song.cdgPath = cdg;
        // An ASSERT in a helper leaves the helper, not the test that called it, so a failed insert
        // shows up again later as a wrong row count.
        ASSERT_GT(core->library.addSong(song), 0);
        markLibraryChanged(*core);
    }
};

// Both an index outside the rows and a null snapshot give an empty string. EXPECT_STREQ tells ""
// from a null pointer, so returning null here would fail.
TEST_F(LibrarySnapshot, EmptyLibraryAndNullHandles) {
    zarn_library_snapshot* snapshot = zarn_core_library_snapshot(core);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(zarn_library_snapshot_count(snapshot), 0);
    EXPECT_STREQ(zarn_library_snapshot_path(snapshot, 0), "");
    EXPECT_STREQ(zarn_library_snapshot_csv_title(snapshot, -1), "");
    zarn_library_snapshot_free(snapshot);
    EXPECT_EQ(zarn_core_library_snapshot(nullptr), nullptr);
    EXPECT_EQ(zarn_library_snapshot_count(nullptr), 0);
    EXPECT_STREQ(zarn_library_snapshot_artist(nullptr, 0), "");
    zarn_library_snapshot_free(nullptr);
}

TEST_F(LibrarySnapshot, RowTexts) {
    // The first line of members is stored as given; the second holds the texts expected back.
    struct Case {
        std::string path, title, artist, cdg;
        std::string csvFileName, csvTitle, csvArtist, displayPath, csvPath, displayCdg;
    };
    // A text whose first visible character could start a formula gets an apostrophe in front, even
    // after a space: " -x" becomes "' -x". Quoting comes after that, so "+x,y" first becomes '+x,y
    // and is then wrapped for its comma. A tab, U+2028 and the lone lead byte C3 each turn into
    // one space. A path ending in a slash has an empty file name, and a backslash also separates
    // names.
    const Case cases[] = {
        {"plain.mp3", "=1+2", "A", "", "plain.mp3", "'=1+2", "A", "plain.mp3", "plain.mp3", ""},
        {"/m/dir/", " -x", "Smith, \"Jo\"", "", "", "' -x", "\"Smith, \"\"Jo\"\"\"", "/m/dir/", "/m/dir/", ""},
        {"C:\\k\\b.zip", "Tab\there", "@home", "/c\xE2\x80\xA8.cdg", "b.zip", "Tab here", "'@home",
         "C:\\k\\b.zip", "C:\\k\\b.zip", "/c .cdg"},
        {"/m/bad\xC3.mp3", "+x,y", "", "", "bad .mp3", "\"'+x,y\"", "", "/m/bad .mp3", "/m/bad .mp3", ""},
    };
    for (const Case& c : cases) put(c.path, c.title, c.artist, c.cdg);
    zarn_library_snapshot* snapshot = zarn_core_library_snapshot(core);
    ASSERT_NE(snapshot, nullptr);
    // This must stop the test on a mismatch, since the loop below reads four rows. It also pairs
    // row n with the n-th insert, so the snapshot has to keep that order.
    ASSERT_EQ(zarn_library_snapshot_count(snapshot), 4);
    for (int n = 0; n < 4; ++n) {
        const Case& c = cases[n];
        // The first three checks want the stored bytes unchanged, including the broken C3 byte
        // that the display form replaces.
        EXPECT_EQ(zarn_library_snapshot_path(snapshot, n), c.path) << n;
        EXPECT_EQ(zarn_library_snapshot_title(snapshot, n), c.title) << n;
        EXPECT_EQ(zarn_library_snapshot_artist(snapshot, n), c.artist) << n;
        EXPECT_EQ(zarn_library_snapshot_csv_file_name(snapshot, n), c.csvFileName) << n;
        EXPECT_EQ(zarn_library_snapshot_csv_title(snapshot, n), c.csvTitle) << n;
        EXPECT_EQ(zarn_library_snapshot_csv_artist(snapshot, n), c.csvArtist) << n;
        EXPECT_EQ(zarn_library_snapshot_display_path(snapshot, n), c.displayPath) << n;
        EXPECT_EQ(zarn_library_snapshot_csv_path(snapshot, n), c.csvPath) << n;
        EXPECT_EQ(zarn_library_snapshot_display_cdg_path(snapshot, n), c.displayCdg) << n;
        // The display text serves for the CSV form too, because none of these paths holds a comma,
        // a quote or a formula start.
        EXPECT_EQ(zarn_library_snapshot_csv_cdg_path(snapshot, n), c.displayCdg) << n;
        EXPECT_STREQ(zarn_library_snapshot_csv_format(snapshot, n), "mp3");
    }
    zarn_library_snapshot_free(snapshot);
}

TEST_F(LibrarySnapshot, OutlivesLibraryChangesAndTheContext) {
    put("/m/one.mp3", "One", "A");
    zarn_library_snapshot* snapshot = zarn_core_library_snapshot(core);
    ASSERT_NE(snapshot, nullptr);
    // The same path is put again with other texts, so a snapshot that looked rows up late would
    // show "Renamed".
    put("/m/one.mp3", "Renamed", "B");
    put("/m/two.mp3", "Two", "B");
    zarn_core_free(core);
    // The fixture's pointer must not stay on the freed context. The snapshot is then read while a
    // different context is alive.
    core = zarn_core_create();
    EXPECT_EQ(zarn_library_snapshot_count(snapshot), 1);
    EXPECT_STREQ(zarn_library_snapshot_title(snapshot, 0), "One");
    zarn_library_snapshot_free(snapshot);
}

}  // namespace
}  // namespace zarn::core::testing
