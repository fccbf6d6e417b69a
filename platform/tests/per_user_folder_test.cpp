// The per-user folder: the runtime folder when it is private, else our own
// 0700 folder in the temporary folder, never one another user could own.
#include "zarn/platform/per_user_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "file_system_fixture.h"

namespace zarn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Sets an environment variable for one scope, restoring the old value.
class ScopedEnvironment {
public:
    // An empty value removes the variable for the scope. The old value is copied into a string at
    // once, because the pointer from getenv() may not survive the setenv() that follows.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // A variable that was unset before is removed again and not left as an empty string, which
        // a reader could tell apart.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PerUserFolder, OnlyAPrivateRuntimeFolderIsUsed) {
    char pattern[] = "/tmp/zarn-runtime-test-XXXXXX";
    // mkdtemp() writes the chosen name over the X's, so the pattern must be a writable array and
    // is read as a path only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path runtime = pattern;
    ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.string());
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    EXPECT_EQ(perUserTemporaryFolder().value(), runtime);
    ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);  // others may enter: not private
    Result<fs::path> fallback = perUserTemporaryFolder();
    ASSERT_TRUE(fallback.ok()) << fallback.error().message();
    EXPECT_NE(*fallback, runtime);
    struct stat info {};
    // lstat() examines the entry itself, so a link leading to a private folder could not pass for
    // the folder.
    ASSERT_EQ(lstat(fallback->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    fs::remove_all(runtime);
}

// Each row prepares the runtime folder and the fallback's place in a
// temporary folder of the test's own (TMPDIR), then asks for the folder.
TEST(PerUserFolder, FallsBackOnlyToAFolderThatIsOursAndClosed) {
    // The name the fallback must have, built from the effective user id: user 1000 gets
    // "zarn-1000".
    const std::string own = "zarn-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& runtime, const fs::path& fallback);
        bool useRuntime;  // the runtime folder is the answer
        bool refused;     // else the fallback, unless refused
    };
    // The early rows spoil the runtime folder in one way each and expect the fallback. The later
    // rows leave the runtime folder missing and put something in the fallback's place, so the
    // outcome there depends on the fallback alone.
    const Case cases[] = {
        {"private runtime folder", [](const fs::path& r, const fs::path&) { ::mkdir(r.c_str(), 0700); }, true, false},
        {"runtime open to others",
         [](const fs::path& r, const fs::path&) {
             ::mkdir(r.c_str(), 0700);
             ::chmod(r.c_str(), 0750);
         },
         false, false},
        {"runtime folder missing", [](const fs::path&, const fs::path&) {}, false, false},
        {"runtime is a link to a private folder",
         [](const fs::path& r, const fs::path&) {
             // The target is a real 0700 folder, so being a link is the only thing that can rule
             // the runtime path out.
             fs::create_directory(r.string() + "-real");
             ::chmod((r.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(r.string() + "-real", r);
         },
         false, false},
        {"runtime is a file", [](const fs::path& r, const fs::path&) { testing::writeFile(r, ""); }, false, false},
        {"runtime belongs to another user",
         [](const fs::path& r, const fs::path&) {
             ::mkdir(r.c_str(), 0700);
             // Only root may give a folder away; anyone else makes it not private instead.
             if (::chown(r.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) ::chmod(r.c_str(), 0777);
         },
         false, false},
        {"fallback already ours", [](const fs::path&, const fs::path& f) { ::mkdir(f.c_str(), 0700); }, false, false},
        {"fallback open to others",
         [](const fs::path&, const fs::path& f) {
             ::mkdir(f.c_str(), 0700);
             ::chmod(f.c_str(), 0777);
         },
         false, true},
        {"fallback planted as a link",
         [](const fs::path&, const fs::path& f) {
             // As with the runtime link, the target itself is private. Here there is nothing
             // further to fall back to, so the expected result is a refusal.
             fs::create_directory(f.string() + "-planted");
             ::chmod((f.string() + "-planted").c_str(), 0700);
             fs::create_directory_symlink(f.string() + "-planted", f);
         },
         false, true},
        {"fallback planted as a file", [](const fs::path&, const fs::path& f) { testing::writeFile(f, ""); }, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // Only the shared folder is created here. Where prepare() makes no fallback, and the
        // runtime folder is unusable, perUserTemporaryFolder() has to create the fallback itself.
        const fs::path runtime = folder.path() / "runtime";
        const fs::path shared = folder.path() / "tmp";
        fs::create_directory(shared);
        const fs::path fallback = shared / own;
        c.prepare(runtime, fallback);
        // Both variables are declared after the temporary folder, so they are restored before it
        // is destroyed, also on the early continue, and no row sees the settings of another.
        ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
        ScopedEnvironment temporaryVariable("TMPDIR", shared.string());
        Result<fs::path> found = perUserTemporaryFolder();
        if (c.refused) {
            ASSERT_FALSE(found.ok());
            EXPECT_EQ(found.error().refusal(), Refusal::NotPrivate);
            continue;
        }
        ASSERT_TRUE(found.ok()) << found.error().message();
        EXPECT_EQ(*found, c.useRuntime ? runtime : fallback);
        struct stat info {};
        ASSERT_EQ(::lstat(found->c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Only the group and other bits must be clear; the owner's bits are not compared here.
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
    // A relative runtime folder is never used.
    TemporaryFolder folder;
    // TMPDIR is an empty folder of the test's own, so the expected path is exact and does not
    // depend on what the machine's temporary folder holds.
    ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", "relative");
    ScopedEnvironment temporaryVariable("TMPDIR", folder.path().string());
    EXPECT_EQ(perUserTemporaryFolder().value(), folder.path() / own);
}

}  // namespace
}  // namespace zarn::platform
