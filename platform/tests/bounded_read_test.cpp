// Whole-file reads within a limit, and the regular-file reader beneath them,
// against the real file system.
#include "zarn/platform/bounded_read.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_system_fixture.h"
#include "zarn/platform/regular_file.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using testing::writeFile;

// Every kind of entry a reader may meet where it expects a file.
class OddEntries : public ::testing::Test {
protected:
    // The links hold full paths built by at(), and nothing here creates "gone", so following
    // "dangling" ends in ENOENT.
    void SetUp() override {
        writeFile(at("ten"), "0123456789");
        writeFile(at("empty"), "");
        fs::create_symlink(at("ten"), at("link"));
        fs::create_symlink(at("gone"), at("dangling"));
        fs::create_directory(at("folder"));
        testing::makeFifo(at("fifo"));
        testing::makeSocket(at("socket"));
    }
    fs::path at(const std::string& name) const { return folder_.path() / name; }
    TemporaryFolder folder_;
};

// Runs readBoundedFile over the table below, where a row expects either exact content or one pair
// of refusal and error code.
TEST_F(OddEntries, ReadsRegularFilesAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        std::string entry;
        uint64_t limit;
        bool followLinks;
        const char* content;  // nullptr: refused
        Refusal refusal;
        int code;
    };
    // The ten bytes of "ten" pass at limit 10 and give TooLarge with EFBIG at limit 9, so the
    // limit itself is still allowed. An empty file passes even at limit 0. Rows with Refusal::None
    // and a nonzero code are plain system errors, which only the code tells apart.
    const Case cases[] = {
        {"exactly at the limit", "ten", 10, true, "0123456789", Refusal::None, 0},
        {"one byte over the limit", "ten", 9, true, nullptr, Refusal::TooLarge, EFBIG},
        {"empty file with no room", "empty", 0, true, "", Refusal::None, 0},
        {"link followed", "link", 10, true, "0123456789", Refusal::None, 0},
        {"link refused", "link", 10, false, nullptr, Refusal::Link, ELOOP},
        {"dangling link", "dangling", 10, true, nullptr, Refusal::None, ENOENT},
        {"missing", "none", 10, true, nullptr, Refusal::None, ENOENT},
        {"folder", "folder", 10, true, nullptr, Refusal::NotRegularFile, EINVAL},
        {"fifo", "fifo", 10, true, nullptr, Refusal::NotRegularFile, EINVAL},
        {"socket", "socket", 10, true, nullptr, Refusal::NotRegularFile, EINVAL},
        {"device", "/dev/null", 10, true, nullptr, Refusal::NotRegularFile, EINVAL},
        {"below a file", "ten/x", 10, true, nullptr, Refusal::None, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leading slash marks an entry outside the test folder, used as it stands for /dev/null.
        // front() needs a non-empty string, so no row may leave its entry empty.
        const fs::path path = c.entry.front() == '/' ? fs::path(c.entry) : at(c.entry);
        BoundedReadOptions options;
        options.followLinks = c.followLinks;
        Result<std::string> bytes = readBoundedFile(path, c.limit, options);
        // This tests the pointer, not the text: the empty file's "" is non-null and so counts as a
        // read that must succeed.
        if (c.content) {
            ASSERT_TRUE(bytes.ok()) << bytes.error().message();
            EXPECT_EQ(*bytes, c.content);
            continue;
        }
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().refusal(), c.refusal);
        EXPECT_EQ(bytes.error().code(), c.code) << bytes.error().message();
        EXPECT_FALSE(bytes.error().message().empty());
    }
}

// Each attempt has to fail without opening the FIFO, since even an open that is closed at once
// would release the waiting writer.
TEST_F(OddEntries, NeverOpensAFifo) {
    // A writer waiting on the FIFO would be let through by any reader's open.
    testing::FifoPeer writer(at("fifo"), /*asReader=*/false);
    EXPECT_FALSE(readBoundedFile(at("fifo"), 100).ok());
    EXPECT_FALSE(RegularFile::open(at("fifo")).ok());
    // The link is read with default options. Only failure is checked, so the row holds whether the
    // link or the FIFO behind it is what gets refused.
    fs::create_symlink(at("fifo"), at("fifo link"));
    EXPECT_FALSE(readBoundedFile(at("fifo link"), 100).ok());
    // Checked after all three attempts, so an open by any one of them would show here as a child
    // that has exited.
    EXPECT_TRUE(writer.stillBlocked());
}

TEST(BoundedRead, ReadsWholeFilesUpToTheLimit) {
    TemporaryFolder folder;
    std::string text(10000, 'a');
    // A zero byte inside the text shows that length comes from the file and not from a terminator.
    // Index 4095 is the last byte of the first 4096.
    text[4095] = '\0';
    writeFile(folder.path() / "exact", text);
    // This makes 10001 bytes, one past the limit used below, while "exact" fills it completely.
    writeFile(folder.path() / "over", text + "b");
    EXPECT_EQ(readBoundedFile(folder.path() / "exact", 10000).value(), text);
    EXPECT_EQ(readBoundedFile(folder.path() / "over", 10000).error().refusal(), Refusal::TooLarge);
}

// The budget hook runs between the open and the read, so it can also change
// the file under the reader.
TEST(BoundedRead, ChargesTheBudgetAndRefusesAFileThatChangesWhileRead) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "table";
    struct Case {
        const char* name;
        bool admit;
        // An empty string leaves the file alone, and any text other than "truncate" is appended as
        // it is.
        std::string change;  // appended while read; "truncate" empties the file
        Refusal refusal;
    };
    // Growing by "more" takes the file from 5 to 9 bytes, still far below the limit of 100, so the
    // refusal has to be Changed and not TooLarge.
    const Case cases[] = {
        {"admitted, unchanged", true, "", Refusal::None},
        {"budget refuses", false, "", Refusal::OverBudget},
        {"grows while read", true, "more", Refusal::Changed},
        {"shrinks while read", true, "truncate", Refusal::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting truncates first, so each row starts from five bytes whatever the row before
        // did to the file.
        writeFile(path, "12345");
        std::vector<uint64_t> asked;
        BoundedReadOptions options;
        // The hook captures the row and `asked` by reference, which holds because it is called
        // only while readBoundedFile runs in this same iteration.
        options.budget = [&](uint64_t bytes) {
            asked.push_back(bytes);
            if (c.change == "truncate") {
                EXPECT_EQ(::truncate(path.c_str(), 0), 0);
            } else if (!c.change.empty()) {
                // The stream is a temporary, closed and flushed at the end of this statement, so
                // the added bytes are in the file before the hook returns.
                std::ofstream(path, std::ios::binary | std::ios::app) << c.change;
            }
            return c.admit;
        };
        Result<std::string> bytes = readBoundedFile(path, 100, options);
        // One call asking for 6: the five bytes of the file plus one. The figure is the same in
        // every row because the hook records it before it changes the file or refuses.
        EXPECT_EQ(asked, std::vector<uint64_t>{6});
        if (c.refusal == Refusal::None) {
            ASSERT_TRUE(bytes.ok()) << bytes.error().message();
            EXPECT_EQ(*bytes, "12345");
        } else {
            ASSERT_FALSE(bytes.ok());
            EXPECT_EQ(bytes.error().refusal(), c.refusal);
        }
    }
    // An oversized file is refused before the budget is asked.
    writeFile(path, "12345");
    BoundedReadOptions never;
    // Being called at all fails the test. With five bytes against a limit of 2, the size alone
    // must decide.
    never.budget = [](uint64_t) -> bool { ADD_FAILURE() << "budget asked"; return false; };
    EXPECT_EQ(readBoundedFile(path, 2, never).error().refusal(), Refusal::TooLarge);
}

// Walks one open file through partial reads, seeks and a move, then swaps another file into its
// path to show that the stamp belongs to the file and not to the name.
TEST(RegularFileReader, ReadsInPiecesWithTheStampOfTheFileAsOpened) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "song.cdg";
    writeFile(path, "abcdefgh");
    Result<RegularFile> file = RegularFile::open(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    EXPECT_EQ(file->size(), 8u);
    EXPECT_TRUE(testing::openOnlyWithCloseOnExec(path));
    char buffer[16] = {};
    EXPECT_EQ(file->readFully(buffer, 3).value(), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Sixteen bytes are asked for and five are left after "abc", so a short count marks the end of
    // the file and is not an error.
    EXPECT_EQ(file->readFully(buffer, sizeof buffer).value(), 5u);
    EXPECT_EQ(std::string(buffer, 5), "defgh");
    EXPECT_EQ(file->read(buffer, 1).value(), 0u);
    // Seeking counts from the start of the file: from offset 5 of 8, three bytes remain.
    ASSERT_TRUE(file->seek(5).ok());
    EXPECT_EQ(file->readFully(buffer, sizeof buffer).value(), 3u);
    EXPECT_EQ(std::string(buffer, 3), "fgh");
    // Seeking past the end succeeds, and the read that follows reports zero bytes just as at the
    // end.
    ASSERT_TRUE(file->seek(20).ok());
    EXPECT_EQ(file->read(buffer, 1).value(), 0u);

    // Moving hands the descriptor over: exactly one owner closes it.
    RegularFile moved = std::move(file).value();
    EXPECT_EQ(moved.stamp().size, 8u);
    // `moved` stays open to the end of the test, so the system cannot hand the replaced file's
    // inode number to a new file while the stamps are compared.
    const FileStamp before = moved.stamp();
    writeFile(folder.path() / "other", "abcdefgh");
    fs::rename(folder.path() / "other", path);
    Result<RegularFile> reopened = RegularFile::open(path);
    ASSERT_TRUE(reopened.ok());
    EXPECT_NE(reopened->stamp(), before);  // same size, another file
}

}  // namespace
}  // namespace zarn::platform
