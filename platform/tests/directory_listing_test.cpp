/*
 * Checks folder listing on real entries, in three steps that build on each other. The first
 * compares the kind reported for each entry, the second the status and error given for paths that
 * are not folders. The last keeps the listed folder open and opens files through it by name, after
 * the folder has been renamed, so success there cannot come from looking up the old path.
 */
#include "zarn/platform/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "file_system_fixture.h"
#include "zarn/platform/regular_file.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(DirectoryListing, ReportsEachEntryAsItselfWithoutFollowingLinks) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "songs";
    fs::create_directory(root);
    testing::writeFile(root / "Song.mp3", "x");
    // A backslash is an ordinary character in a Linux file name, so the name must come back whole
    // and not be split or rewritten.
    testing::writeFile(root / "back\\slash.cdg", "x");
    fs::create_directory(root / "nested");
    fs::create_directory_symlink(root / "nested", root / "link to folder");
    fs::create_symlink(root / "Song.mp3", root / "link to file");
    fs::create_symlink(root / "gone", root / "dangling");
    testing::makeFifo(root / "pipe.mp3");
    testing::makeSocket(root / "socket");

    std::vector<DirectoryEntry> entries;
    DirectoryListingResult result = listDirectory(root, entries);
    ASSERT_EQ(result.status, DirectoryListingResult::Listed);
    EXPECT_FALSE(result.error.has_value());
    // Keying by name makes the comparison independent of the order in which the system returns
    // entries.
    std::map<std::string, DirectoryEntry::Kind> kinds;
    for (const DirectoryEntry& entry : entries) kinds[entry.name] = entry.kind;
    const std::map<std::string, DirectoryEntry::Kind> expected = {
        {"Song.mp3", DirectoryEntry::RegularFile},  {"back\\slash.cdg", DirectoryEntry::RegularFile},
        {"nested", DirectoryEntry::Directory},      {"link to folder", DirectoryEntry::Link},
        {"link to file", DirectoryEntry::Link},     {"dangling", DirectoryEntry::Link},
        {"pipe.mp3", DirectoryEntry::Other},        {"socket", DirectoryEntry::Other},
    };
    EXPECT_EQ(kinds, expected);
    // The map folds repeated names into one, so only the raw count would show an entry listed
    // twice.
    EXPECT_EQ(entries.size(), expected.size());  // no "." or ".."
}

TEST(DirectoryListing, RefusesWhatIsNotAFolderItself) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    fs::create_directory(root / "empty");
    fs::create_directory_symlink(root / "empty", root / "link");
    testing::writeFile(root / "file", "x");
    struct Case {
        const char* name;
        fs::path path;
        DirectoryListingResult::Status status;
        int code;
    };
    // A missing folder is a status of its own and carries no error, so its code is 0 like that of
    // the successful row. Only OpenFailed brings a system error.
    const Case cases[] = {
        {"empty folder", root / "empty", DirectoryListingResult::Listed, 0},
        {"missing", root / "none", DirectoryListingResult::Missing, 0},
        // O_DIRECTORY with O_NOFOLLOW: Linux answers a final link with ENOTDIR.
        {"link to a folder", root / "link", DirectoryListingResult::OpenFailed, ENOTDIR},
        {"a file", root / "file", DirectoryListingResult::OpenFailed, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with a stale entry shows that listDirectory clears the vector on every outcome,
        // including the failures.
        std::vector<DirectoryEntry> entries = {DirectoryEntry{"stale", DirectoryEntry::Other}};
        DirectoryListingResult result = listDirectory(c.path, entries);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(entries.empty());
        // Code 0 stands for "no error object", so this line checks its presence and the next ones
        // its value.
        EXPECT_EQ(result.error.has_value(), c.code != 0);
        if (result.error) {
            EXPECT_EQ(result.error->code(), c.code);
        }
    }
}

// A folder kept open after its listing: its regular files open by name and
// read as through their paths; a link, a FIFO and a folder are refused
// without blocking; a folder that cannot be listed is not kept.
TEST(DirectoryListing, KeptFolderOpensItsRegularFilesByName) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "songs";
    fs::create_directory(root);
    const std::string text = "{\"schema\": \"zarn.song\"}";
    testing::writeFile(root / "Song.json", text);
    fs::create_symlink(root / "Song.json", root / "link.json");
    testing::makeFifo(root / "pipe.cdg");
    fs::create_directory(root / "nested");

    OpenDirectory kept;
    std::vector<DirectoryEntry> entries;
    // The three-argument form hands the open folder to `kept`; the lookups below depend on it, so
    // the test stops here if the listing fails.
    ASSERT_EQ(listDirectory(root, entries, kept).status, DirectoryListingResult::Listed);
    ASSERT_TRUE(kept.isOpen());
    // Song.json, link.json, pipe.cdg and nested.
    EXPECT_EQ(entries.size(), 4u);
    fs::rename(root, folder.path() / "moved");  // the open folder follows its files, not the old path

    Result<RegularFile> file = RegularFile::openListedAt(kept, "Song.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), text.size());
    // The buffer is larger than the 23-byte text, so readFully stops short at the end of the file,
    // and its count trims the padding before the comparison.
    std::string bytes(64, '\0');
    Result<uint64_t> got = file->readFully(bytes.data(), bytes.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(bytes.substr(0, *got), text);

    struct Case {
        const char* name;
        Refusal refusal;
        int code;
    };
    // Code 0 here means the code is not compared. The missing name is a system error and not a
    // refusal, so its code is what identifies it.
    const Case cases[] = {
        {"link.json", Refusal::Link, 0},
        {"pipe.cdg", Refusal::NotRegularFile, 0},
        {"nested", Refusal::NotRegularFile, 0},
        {"gone.mp3", Refusal::None, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<RegularFile> refused = RegularFile::openListedAt(kept, c.name);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().refusal(), c.refusal);
        if (c.code != 0) {
            EXPECT_EQ(refused.error().code(), c.code);
        }
    }

    OpenDirectory notKept;
    // The rename above moved "songs" away, so the old path is now missing. `entries` may be reused
    // because listing clears it.
    EXPECT_EQ(listDirectory(folder.path() / "songs", entries, notKept).status, DirectoryListingResult::Missing);
    EXPECT_FALSE(notKept.isOpen());
    // A handle that was never filled reports -1, which is not a valid descriptor.
    EXPECT_EQ(notKept.descriptor(), -1);
}

}  // namespace
}  // namespace zarn::platform
