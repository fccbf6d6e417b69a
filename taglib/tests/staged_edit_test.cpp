// The staged edit of a file on disk: the original is replaced only by a
// copy that was edited and read back, and is left byte for byte as it was
// after a refusal, a cancellation or a path through a link.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/bytes.h"
#include "reply_capture.h"
#include "zarn/tagsmith_media.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;

// Binary mode keeps the comparisons byte for byte. A file that cannot be opened reads as empty
// bytes and raises no error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class StagedEdit : public ::testing::Test {
protected:
    // Each test starts in its own new directory whose single entry is the song, which is why the
    // later entry counts start from one.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/tagsmith-staged-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        song_ = dir_ / "song.flac";
        // The one-second tone is made by the ffmpeg command line tool, so these tests need it on
        // the search path; a nonzero exit status stops the test before its body runs.
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a flac " + song_.string() +
                               " >/dev/null 2>&1").c_str()),
                  0);
        // Mode 0640 differs from the usual modes of new files, 0600 for a temporary file and 0644
        // under a common umask, so a replacement that kept its own mode would be noticed.
        fs::permissions(song_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A null request is passed on with length zero, because strlen must not see a null pointer.
    // The outcome is taken from the captured reply document.
    Value call(const fs::path& path, const char* request, const int* cancel = nullptr) {
        tagsmith::testing::ReplyCapture reply;
        const std::string name = path.string();
        tagsmith_media_edit_file(name.data(), name.size(), reinterpret_cast<const uint8_t*>(request),
                                 request ? strlen(request) : 0, cancel, &tagsmith::testing::ReplyCapture::keep, &reply);
        return reply.document();
    }

    // Counts the direct entries of the directory under any name, so a staging copy is found
    // without knowing what it is called.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

    fs::path dir_;
    fs::path song_;
};

TEST_F(StagedEdit, ASuccessfulEditReplacesTheFileAndKeepsItsPermissions) {
    const Value answer = call(song_, R"({"title":"Staged"})");
    // The default is the opposite of the expected value, so a reply without "ok" fails the check
    // as well.
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer["fields"]["title"], "Staged");
    // A second call without a request reads the title from the file again, which shows that it was
    // stored and not just echoed in the first answer.
    EXPECT_EQ(call(song_, nullptr)["fields"]["title"], "Staged");
    EXPECT_EQ(entries(), 1u) << "a staging copy was left behind";
    // The mask limits the comparison to the read, write and execute bits and leaves out set-id and
    // sticky bits.
    EXPECT_EQ(fs::status(song_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(StagedEdit, TheOriginalStaysAsItWasWhenTheEditDoesNotGoThrough) {
    const Bytes original = readFile(song_);
    // The flag is already nonzero when the call begins.
    const int cancelled = 1;
    struct Case {
        const char* name;
        const char* request;
        const int* cancel;
        // Null means that only the refusal is checked and its wording is left open.
        const char* error;
    };
    const Case cases[] = {
        {"refused edit", R"({"rating":"5"})", nullptr, "Unknown metadata field"},
        {"malformed request", "{", nullptr, nullptr},
        {"cancelled", R"({"title":"x"})", &cancelled, "Caller stream operation failed or was cancelled"},
    };
    // The cases share one song and one original, so each also starts from what the case before it
    // left on disk.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Value answer = call(song_, row.request, row.cancel);
        EXPECT_EQ(answer.value("ok", true), false);
        if (row.error) {
            EXPECT_EQ(answer.value("error", ""), row.error);
        }
        EXPECT_TRUE(readFile(song_) == original);
        EXPECT_EQ(entries(), 1u);
    }
}

TEST_F(StagedEdit, PathsThatAreLinksOrMissingAreRefused) {
    const fs::path link = dir_ / "link.flac";
    fs::create_symlink(song_, link);
    const Bytes original = readFile(song_);
    EXPECT_EQ(call(link, R"({"title":"x"})").value("error", ""), "The file is a symbolic link; edit the file it points to");
    // is_symlink looks at the link itself, so this fails if the link was replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(readFile(song_) == original);

    EXPECT_EQ(call(dir_ / "missing.flac", R"({"title":"x"})").value("error", ""),
              "Cannot open the file: No such file or directory");
    EXPECT_EQ(call(dir_, R"({"title":"x"})").value("error", ""), "Not a regular file");
    // The song and the link make two; the refused edit of the missing path must not have created a
    // third entry.
    EXPECT_EQ(entries(), 2u);
}

}  // namespace
