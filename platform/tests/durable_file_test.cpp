// Crash-safe replacement against the real file system, above all against
// whatever may already sit at the temporary name.
#include "zarn/platform/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_system_fixture.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

TEST(DurableFile, ReplacesAFileWhole) {
    TemporaryFolder folder;
    const auto target = folder.path() / "pointer.txt";
    writeFile(target, "old");
    ASSERT_TRUE(replaceFile(target, "new content").ok());
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_FALSE(fs::exists(folder.path() / "pointer.txt.tmp"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // A target that cannot be replaced keeps its old content and leaves no temporary.
    fs::create_directories(folder.path() / "dir" / "inner");
    EXPECT_FALSE(replaceFile(folder.path() / "dir", "x").ok());
    EXPECT_TRUE(fs::is_directory(folder.path() / "dir" / "inner"));
    EXPECT_FALSE(fs::exists(folder.path() / "dir.tmp"));
    // A stale temporary of ours from a crash is simply written over.
    writeFile(folder.path() / "pointer.txt.tmp", "half writ");
    ASSERT_TRUE(replaceFile(target, "after a crash").ok());
    EXPECT_EQ(readFile(target), "after a crash");
    EXPECT_FALSE(fs::exists(folder.path() / "pointer.txt.tmp"));
    // Missing folder: nothing is made.
    EXPECT_EQ(replaceFile(folder.path() / "none" / "x", "x").error().code(), ENOENT);
    EXPECT_FALSE(fs::exists(folder.path() / "none"));
}

// Another user may plant anything at the temporary name; none of it is
// written through, opened or removed, and the target stays as it was.
TEST(DurableFile, LeavesWhatIsPlantedAtTheTemporaryNameUntouched) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& temporary, const fs::path& victim);
        Refusal refusal;
    };
    const Case cases[] = {
        {"link to another file", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); },
         Refusal::Link},
        {"dangling link", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v.string() + ".new", t); },
         Refusal::Link},
        {"fifo", [](const fs::path& t, const fs::path&) { testing::makeFifo(t); }, Refusal::NotRegularFile},
        {"folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, Refusal::NotRegularFile},
        {"socket", [](const fs::path& t, const fs::path&) { testing::makeSocket(t); }, Refusal::NotRegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path target = folder.path() / "Song.json";
        const fs::path temporary = folder.path() / "Song.json.tmp";
        const fs::path victim = folder.path() / "victim";
        writeFile(target, "old");
        writeFile(victim, "precious");
        c.plant(temporary, victim);
        const fs::file_type planted = fs::symlink_status(temporary).type();
        std::optional<testing::FifoPeer> reader;
        if (planted == fs::file_type::fifo) reader.emplace(temporary, /*asReader=*/true);

        Status replaced = replaceFile(target, "new");
        ASSERT_FALSE(replaced.ok());
        EXPECT_EQ(replaced.error().refusal(), c.refusal);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(readFile(victim), "precious");
        EXPECT_FALSE(fs::exists(victim.string() + ".new"));
        EXPECT_EQ(fs::symlink_status(temporary).type(), planted);
        if (reader) {
            EXPECT_TRUE(reader->stillBlocked());
        }
        EXPECT_FALSE(writeSynced(temporary, "new").ok());
        EXPECT_EQ(fs::symlink_status(temporary).type(), planted);
    }
}

// A link at the target itself is replaced as a name: the file it pointed to
// is never written through.
TEST(DurableFile, ReplacesALinkAtTheTargetWithoutWritingThroughIt) {
    TemporaryFolder folder;
    const fs::path target = folder.path() / "current.txt";
    writeFile(folder.path() / "elsewhere", "theirs");
    fs::create_symlink(folder.path() / "elsewhere", target);
    ASSERT_TRUE(replaceFile(target, "ours").ok());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readFile(target), "ours");
    EXPECT_EQ(readFile(folder.path() / "elsewhere"), "theirs");
}

// Pieces reach the target only through commit; a replacement dropped,
// discarded or refused leaves the target as it was and no temporary.
TEST(DurableFile, StreamedReplacementChangesTheTargetOnlyAtCommit) {
    TemporaryFolder folder;
    const fs::path target = folder.path() / "event.json";
    const fs::path temporary = folder.path() / "event.json.tmp";
    writeFile(target, "old");
    // More than one writeback step, so the early flushes run too.
    const std::string big(3 << 20, 'x');
    {
        auto streamed = StreamedReplacement::begin(target);
        ASSERT_TRUE(streamed.ok());
        ASSERT_TRUE(streamed->append("{").ok());
        ASSERT_TRUE(streamed->append(big).ok());
        EXPECT_EQ(readFile(target), "old");
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(temporary)) << "dropped without commit";

    auto discarded = StreamedReplacement::begin(target);
    ASSERT_TRUE(discarded.ok());
    ASSERT_TRUE(discarded->append("half").ok());
    discarded->discard();
    EXPECT_FALSE(discarded->open());
    EXPECT_FALSE(discarded->append("more").ok());
    EXPECT_FALSE(discarded->commit().ok());
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(fs::exists(temporary));

    writeFile(temporary, "stale from a crash");
    auto streamed = StreamedReplacement::begin(target);
    ASSERT_TRUE(streamed.ok());
    ASSERT_TRUE(streamed->append("{").ok());
    ASSERT_TRUE(streamed->append(big).ok());
    ASSERT_TRUE(streamed->append("}").ok());
    ASSERT_TRUE(streamed->commit().ok());
    EXPECT_EQ(readFile(target), "{" + big + "}");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(streamed->commit().ok()) << "one commit only";

    fs::create_symlink(folder.path() / "victim", temporary);
    auto planted = StreamedReplacement::begin(target);
    ASSERT_FALSE(planted.ok());
    EXPECT_EQ(planted.error().refusal(), Refusal::Link);
    EXPECT_TRUE(fs::is_symlink(temporary));
    EXPECT_FALSE(fs::exists(folder.path() / "victim"));
    fs::remove(temporary);

    // A target whose rename fails (a folder in the way) keeps its content.
    fs::create_directories(folder.path() / "dir" / "inner");
    auto blocked = StreamedReplacement::begin(folder.path() / "dir");
    ASSERT_TRUE(blocked.ok());
    ASSERT_TRUE(blocked->append("x").ok());
    EXPECT_FALSE(blocked->commit().ok());
    EXPECT_TRUE(fs::is_directory(folder.path() / "dir" / "inner"));
    EXPECT_FALSE(fs::exists(folder.path() / "dir.tmp"));
}

TEST(DurableFile, SyncsAndRenamesOnlyWhatIsThere) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    writeFile(root / "staged", "data");
    fs::create_symlink(root / "staged", root / "link");
    EXPECT_TRUE(syncPath(root).ok());
    EXPECT_TRUE(syncPath(root / "staged").ok());
    EXPECT_EQ(syncPath(root / "link").error().refusal(), Refusal::Link);
    EXPECT_EQ(syncPath(root / "none").error().code(), ENOENT);

    ASSERT_TRUE(writeSynced(root / "pointer.tmp", "generations/1\n").ok());
    ASSERT_TRUE(renameSynced(root / "pointer.tmp", root / "current.txt").ok());
    EXPECT_EQ(readFile(root / "current.txt"), "generations/1\n");
    EXPECT_FALSE(fs::exists(root / "pointer.tmp"));
    Status missing = renameSynced(root / "pointer.tmp", root / "current.txt");
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    EXPECT_EQ(readFile(root / "current.txt"), "generations/1\n");
}

}  // namespace
}  // namespace zarn::platform
