// Looks at paths that never follow a final link, and the settling rule of
// file stamps.
#include "zarn/platform/path_status.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "file_system_fixture.h"
#include "zarn/platform/clock.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(PathStatus, NamesWhatIsAtThePathItself) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    testing::writeFile(root / "file", "12345");
    fs::create_symlink(root / "file", root / "link");
    // Nothing ever creates "gone", and making a link does not check its target, so this link
    // dangles from the start.
    fs::create_symlink(root / "gone", root / "dangling");
    fs::create_directory(root / "folder");
    testing::makeFifo(root / "fifo");
    testing::makeSocket(root / "socket");
    struct Case {
        const char* name;
        fs::path path;
        PathStatus::Kind kind;
        bool exists;
        bool link;
    };
    // A link to a regular file counts as Other, just like a folder or a socket, so only the last
    // column tells links from the rest.
    const Case cases[] = {
        {"regular file", root / "file", PathStatus::RegularFile, true, false},
        {"link to a file", root / "link", PathStatus::Other, true, true},
        {"dangling link", root / "dangling", PathStatus::Other, true, true},
        {"folder", root / "folder", PathStatus::Other, true, false},
        {"fifo", root / "fifo", PathStatus::Other, true, false},
        {"socket", root / "socket", PathStatus::Other, true, false},
        {"missing", root / "none", PathStatus::Missing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathStatus status = pathStatusNoFollow(c.path);
        EXPECT_EQ(status.kind, c.kind);
        // This holds for the missing row too: an absent entry is an answer, so entryExists() gives
        // false as a value and not as an error.
        EXPECT_FALSE(status.error.has_value());
        EXPECT_EQ(entryExists(c.path).value(), c.exists);
        EXPECT_EQ(isSymbolicLink(c.path), c.link);
    }
    EXPECT_EQ(pathStatusNoFollow(root / "file").stamp.size, 5u);

    // Below a file nothing can be examined: that is an error, not "missing".
    PathStatus below = pathStatusNoFollow(root / "file" / "x");
    // The parent is a regular file, so the lookup stops with ENOTDIR and whether "x" exists stays
    // unanswered.
    EXPECT_EQ(below.kind, PathStatus::Unexaminable);
    ASSERT_TRUE(below.error.has_value());
    EXPECT_EQ(below.error->code(), ENOTDIR);
    EXPECT_EQ(entryExists(root / "file" / "x").error().code(), ENOTDIR);
}

TEST(FileStamp, IsSettledOnlyTwoSecondsAfterTheLastChange) {
    FileStamp stamp;
    stamp.modifiedNs = 10'000'000'000;
    stamp.changedNs = 10'000'000'000;
    // The limit is exclusive: an age of exactly 2,000,000,000 ns is still unsettled, and one
    // nanosecond more settles it.
    EXPECT_FALSE(isSettled(stamp, 12'000'000'000));
    EXPECT_TRUE(isSettled(stamp, 12'000'000'001));
    stamp.changedNs = 11'000'000'000;  // a later rename or chmod counts too
    // The later of the two times decides. The content is 2.5 s old here, but the change is only
    // 1.5 s old.
    EXPECT_FALSE(isSettled(stamp, 12'500'000'000));

    TemporaryFolder folder;
    testing::writeFile(folder.path() / "fresh", "x");
    // Uses real stamps against the real clock, and relies on less than two seconds passing since
    // the write.
    EXPECT_FALSE(isSettled(pathStatusNoFollow(folder.path() / "fresh").stamp, wallClockNs()));
}

}  // namespace
}  // namespace zarn::platform
