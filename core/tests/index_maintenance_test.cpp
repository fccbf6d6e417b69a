// Index root tidying through the core's entry, on roots written by the
// index store's own staging, publication and fixture writer.
#include "zarn/index_maintenance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "generations/generation_store.h"
#include "index_fixture.h"
#include "library_path/library_path_argument.h"

namespace zarn::core {
namespace {

namespace fs = std::filesystem;
using indexer::testing::FixtureIndex;
using indexer::testing::TemporaryFolder;
using indexer::testing::writeFile;
using indexer::testing::writeIndexDirectory;

// The rows differ only in their file name. publish passes the generation number as count, so
// generation 3 holds three tracks.
FixtureIndex tracks(size_t count) {
    FixtureIndex index;
    for (size_t i = 0; i < count; ++i) index.tracks.push_back({"t" + std::to_string(i) + ".mp3", "", "A", "T", ""});
    return index;
}

// Publishes generations 1..count; the last is current.
void publish(const fs::path& root, size_t count) {
    // One writer lock spans the whole loop, since staging and publication both take it. It must be
    // gone when this returns: a caller's zarn_lib_index_maintain answers -1 while a writer holds
    // the root. A failed ASSERT here leaves only this helper, and the calling test runs on.
    auto lock = indexer::lock_writer(root);
    ASSERT_TRUE(lock.ok()) << lock.error();
    for (size_t n = 1; n <= count; ++n) {
        const std::string name = std::to_string(n);
        auto staged = indexer::begin_staging(*lock, name);
        ASSERT_TRUE(staged.ok()) << staged.error();
        writeIndexDirectory(*staged, tracks(n));
        auto published = indexer::publish_generation(*lock, *staged, name);
        ASSERT_TRUE(published.ok()) << published.error();
    }
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    // A missing folder reads as an empty one, so a check for no entries holds whether the folder
    // was emptied or removed.
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. The sort compares text, not numbers, so "12" comes
    // before "3" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LibraryPathArgument, AdmitsOnlyNonBlankUtf8WithinTheLimit) {
    struct Case {
        const char* name;
        std::optional<std::string> path;  // none for a null pointer
        bool admitted;
    };
    // The limit is inclusive and counted in bytes. White space only decides whether a path is
    // blank; around other text it stays part of the admitted path.
    const Case cases[] = {
        {"null", std::nullopt, false},
        {"empty", "", false},
        {"only spaces", "   ", false},
        {"only Unicode white space", "\u3000\t\u00a0", false},
        {"not UTF-8", "/tmp/\xff", false},
        {"overlong encoding", "/tmp/\xc0\xaf", false},
        {"plain", "/tmp/index", true},
        {"white space kept", " /tmp/index ", true},
        {"exactly the limit", std::string(kLibraryPathLimit, 'a'), true},
        {"one byte over", std::string(kLibraryPathLimit + 1, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent path becomes a null pointer, which keeps that case apart from the empty
        // string.
        const auto admitted = admitLibraryPath(c.path ? c.path->c_str() : nullptr);
        ASSERT_EQ(admitted.has_value(), c.admitted);
        if (admitted) {
            EXPECT_EQ(*admitted, *c.path);
        }
    }
    // No NUL at all within the bytes the rule may look at: nothing past them is read.
    const std::vector<char> unterminated(kLibraryPathLimit + 1, 'a');
    // The buffer is one byte longer than the limit, just enough to prove the path too long.
    // Looking for a terminator any further would read outside the vector.
    EXPECT_FALSE(admitLibraryPath(unterminated.data()));
}

TEST(IndexMaintain, RefusedPathsTouchNothing) {
    TemporaryFolder folder;
    const fs::path previous = fs::current_path();
    // Inside an empty working folder, a blank path wrongly taken as relative would leave its files
    // here, where the last check finds them.
    fs::current_path(folder.path());
    for (const char* path : {"", "   ", "\xff\xfe"}) EXPECT_EQ(zarn_lib_index_maintain(path), -1);
    EXPECT_EQ(zarn_lib_index_maintain(nullptr), -1);
    fs::current_path(previous);
    EXPECT_TRUE(entries(folder.path()).empty());
}

TEST(IndexMaintain, KeepsOnlyTheCurrentGenerationAndLetsTheLockGo) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "index";
    publish(root, 3);
    // Leftovers of an unfinished build and of a crash before the pointer switch.
    fs::create_directories(root / ".staging" / "7");
    // Only directories named like a generation may go. This one has another kind of name, and "12"
    // below has a fitting name but is a plain file, so both survive while 1 and 2 are removed.
    fs::create_directories(root / "generations" / "keep-me");
    writeFile(root / "generations" / "12", "a file, not a generation");
    writeFile(root / "current.txt.tmp", "generations/9\n");

    ASSERT_EQ(zarn_lib_index_maintain(root.c_str()), 0);
    EXPECT_EQ(entries(root / "generations"), (std::vector<std::string>{"12", "3", "keep-me"}));
    EXPECT_TRUE(entries(root / ".staging").empty());
    EXPECT_FALSE(fs::exists(root / "current.txt.tmp"));
    EXPECT_EQ(indexer::testing::readFile(root / "current.txt"), "generations/3\n");
    // The lock file outlasts the lock: its presence alone does not mean that a writer is active.
    EXPECT_TRUE(fs::exists(root / "writer.lock"));
    // The lock was released: at once again, and an indexer can take it.
    EXPECT_EQ(zarn_lib_index_maintain(root.c_str()), 0);
    EXPECT_TRUE(indexer::lock_writer(root).ok());
}

TEST(IndexMaintain, ABusyWriterDefersAndRemovesNothing) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "index";
    publish(root, 2);
    {
        // The inner block bounds the lock's life. Maintenance must be refused even though the
        // holder is this same process, and must succeed once the block has ended.
        auto building = indexer::lock_writer(root);
        ASSERT_TRUE(building.ok());
        EXPECT_EQ(zarn_lib_index_maintain(root.c_str()), -1);
        EXPECT_EQ(entries(root / "generations"), (std::vector<std::string>{"1", "2"}));
    }
    EXPECT_EQ(zarn_lib_index_maintain(root.c_str()), 0);
    EXPECT_EQ(entries(root / "generations"), (std::vector<std::string>{"2"}));
}

TEST(IndexMaintain, AWriterInAnotherProcessDefersToo) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "index";
    publish(root, 2);
    // Two pipes keep the processes in step: ready tells the parent that the child has tried the
    // lock, done tells the child that it may leave.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process holds the lock the way a running build does.
        auto lock = indexer::lock_writer(root);
        // A failed assertion in the child would not reach the parent's test result, so the outcome
        // travels as one byte.
        const char state = lock.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        // Blocks with the lock still held until the parent has made its checks. The exit that
        // follows runs no destructors, so the lock ends with the process.
        char wait;
        (void)!::read(done[0], &wait, 1);
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    EXPECT_EQ(zarn_lib_index_maintain(root.c_str()), -1);
    EXPECT_EQ(entries(root / "generations"), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    // The child must be gone before maintenance is tried again, or its lock could still be held.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    EXPECT_EQ(zarn_lib_index_maintain(root.c_str()), 0);
    EXPECT_EQ(entries(root / "generations"), (std::vector<std::string>{"2"}));
}

TEST(IndexMaintain, RootsWithoutALoadableCurrentGenerationAreKeptWhole) {
    TemporaryFolder folder;
    // A missing root is made, with an empty lock file, but has nothing current.
    const fs::path fresh = folder.path() / "new" / "root";
    EXPECT_EQ(zarn_lib_index_maintain(fresh.c_str()), -1);
    EXPECT_EQ(entries(fresh), (std::vector<std::string>{"writer.lock"}));
    EXPECT_EQ(fs::file_size(fresh / "writer.lock"), 0u);

    // A flat index written straight into the root has no generations.
    const fs::path flat = folder.path() / "flat";
    writeIndexDirectory(flat, tracks(2));
    EXPECT_EQ(zarn_lib_index_maintain(flat.c_str()), -1);

    // A current generation whose track table was damaged after publication.
    const fs::path damaged = folder.path() / "damaged";
    publish(damaged, 3);
    // Generation 3 stays current but can no longer be loaded. Removing 1 and 2 as outdated would
    // leave the root without a usable generation.
    writeFile(damaged / "generations" / "3" / "tracks.tsv", "not a track table\n");
    EXPECT_EQ(zarn_lib_index_maintain(damaged.c_str()), -1);
    EXPECT_EQ(entries(damaged / "generations"), (std::vector<std::string>{"1", "2", "3"}));

    // A pointer that names no generation.
    const fs::path pointer = folder.path() / "pointer";
    publish(pointer, 2);
    writeFile(pointer / "current.txt", "generations/x\n");
    EXPECT_EQ(zarn_lib_index_maintain(pointer.c_str()), -1);
    EXPECT_EQ(entries(pointer / "generations"), (std::vector<std::string>{"1", "2"}));
}

TEST(IndexMaintain, ARelativeRootIsTakenFromTheWorkingFolder) {
    TemporaryFolder folder;
    publish(folder.path() / "index", 2);
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    // The answer is kept until the old working folder is back, because that folder is shared by
    // the whole process and a later test would inherit the change.
    const int32_t answer = zarn_lib_index_maintain("index");
    fs::current_path(previous);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(entries(folder.path() / "index" / "generations"), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace zarn::core
